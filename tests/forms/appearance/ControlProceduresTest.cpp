// The click procedures of form controls as the control object calls them: a click
// tracked by a scripted mouse and released inside or outside, per subtype; the
// keyboard's activation; disabled objects; radio groups and neighbours; the look
// families and the button-like subtypes.
#include "tests/forms/runtime/ControlFixture.h"
#include "tests/support/RecordingPort.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "forms/appearance/ControlProcedures.h"
#include "forms/runtime/ControlDrawing.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/lists/ChoiceLists.h"
#include "language/code/CommandTips.h"
#include "forms/services/AppearanceServices.h"
#include "framework/core/VMemoryMgr.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "tests/support/TestSupport.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Variables.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace formtest;
using namespace formrec;

namespace {

// Loads small forms whose controls are bound to variables, drives them with scripted pointer steps
// or key events, and compares the variables and the log of run events with tables of expected
// results. The fixture draws into a recording port and replaces the delay service, so nothing
// waits. A typical test loads objects, sets their variables, clicks, then reads order_ and the
// variables back; several tables build on the state their earlier rows left. Other tests call the
// value, label room and tab row layout functions directly, with plain numbers.
class ControlProcedures : public ControlFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the port and the procedures and torn down after them,
        // so both exist only while the fixture does.
        ControlFixture::SetUp();
        port_ = std::make_unique<RecordingPort>(400, 200);
        port_->MakeCurrent();
        appearance::InstallControlProcedures();
        // The recorder returns at once, so a test can check how many ticks a pressed look was
        // asked to last without spending them. It captures this, and so must not be called once
        // the fixture is gone.
        TheControlServices().Delay = [this](int32_t ticks) { delays_.push_back(ticks); };
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: procedures first, then the port they may draw to, then
        // the base fixture.
        appearance::ReleaseControlProcedures();
        port_.reset();
        ControlFixture::TearDown();
    }
    // Clicks at (20, 20) (an object's rectangle is 10, 10, 30, 110), released there or
    // after a move outside.
    void ClickObject(VFormObject_Control* o, bool releasedInside)
    {
        // A mouse step gives h before v, while a TbPoint gives v before h. The step { 30, 20 } is
        // therefore h 30, v 20, inside the object, and { 300, 150 } lies right of and below it.
        // The third member of a step is the button state; false is the release.
        if (releasedInside) {
            ScriptedMouse mouse({ { 30, 20 }, { 30, 20, false } });
            o->Click(TbPoint { 20, 20 }, false);
        } else {
            ScriptedMouse mouse({ { 300, 150 }, { 300, 150, false } });
            o->Click(TbPoint { 20, 20 }, false);
        }
    }

    std::unique_ptr<RecordingPort> port_;
    // The ticks of each Delay call in the order they came. It grows over a whole test, so a test
    // that checks it per case must clear it first.
    std::vector<int32_t> delays_;
};

TEST_F(ControlProcedures, AClickCountsAndSetsTheValueAsTheSubtypeSays)
{
    struct Case {
        const char* what;
        int16_t subtype;
        int32_t before;
        bool inside;
        bool counts;   // the click event ran
        int32_t after; // the value once the event ran (buttons are reset by it)
    };
    const Case cases[] = {
        { "a button released inside", 2, 0, true, true, 0 },
        { "a button released outside", 2, 0, false, false, 0 },
        { "a default button", 28, 0, true, true, 0 },
        { "a radio button released inside", 3, 0, true, true, 1 },
        { "a radio button released outside still runs its event", 3, 0, false, true, 0 },
        { "a radio button already on stays on", 3, 1, true, true, 1 },
        { "a check box", 4, 0, true, true, 1 },
        { "a check box unchecked", 4, 1, true, true, 0 },
        { "a check box released outside", 4, 1, false, false, 1 },
        { "an invisible button", 7, 0, true, true, 0 },
        { "an inverting button", 8, 0, true, true, 0 },
        { "an inverting button released outside", 8, 0, false, false, 0 },
        { "an inverting radio area", 9, 0, true, true, 1 },
        { "an inverting radio area released outside", 9, 0, false, false, 0 },
        { "a bevel button", 18, 0, true, true, 0 },
        { "a bevel check box", 19, 1, true, true, 0 },
        { "a bevel radio button", 20, 0, true, true, 1 },
        { "a bevel radio button already on ignores the click", 20, 1, true, false, 1 },
        { "a bevel radio button released outside", 20, 0, false, false, 0 },
    };
    std::vector<ObjectDesc> specs;
    for (size_t i = 0; i < std::size(cases); ++i)
        specs.push_back(Active(cases[i].subtype, "o" + std::to_string(i), "v" + std::to_string(i)));
    // All cases share one form, and each object has its own variable, numbered like its case, so
    // that a row of the table finds both by index.
    Load(specs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string var = "v" + std::to_string(i);
        // Set right before the click because all the variable names begin with v, which puts the
        // radio buttons of one subtype into one group: a click on one of them may zero another
        // case's variable.
        SetVar(var.c_str(), c.before);
        // -1 means that the event did not run. The values a handler can see here are 0 and 1, so
        // seen >= 0 tells the two apart.
        int32_t seen = -1;
        // Replaced in every turn, as it refers to this turn's seen. It reads the value at the
        // moment of the event, which for a button differs from the value left after the click.
        TheControlServices().RunEvent = [&](VFormObject_Control& o, int16_t event) {
            EXPECT_EQ(event, 4);
            seen = o.GetValueAsLong();
        };
        VFormObject_Control* o = Control(("o" + std::to_string(i)).c_str());
        ASSERT_NE(o, nullptr);
        ClickObject(o, c.inside);
        EXPECT_EQ(seen >= 0, c.counts);
        EXPECT_EQ(VarLong(var.c_str()), c.after);
        // For a button the final 0 is also what an untouched variable would hold, so only the
        // value seen during the event proves that it was set to 1 and reset afterwards.
        if (c.counts && (c.subtype == 2 || c.subtype == 28 || c.subtype == 7 || c.subtype == 8 || c.subtype == 18)) {
            EXPECT_EQ(seen, 1) << "a button holds 1 while its event runs";
        }
    }
}

TEST_F(ControlProcedures, ABevelsArrowAndLongClickRaiseTheirOwnEvents)
{
    // The rectangle 10, 10, 30, 110 of a type 2 bevel with an arrow part (mode 2) puts
    // the arrow, grown to 11 wide, over 23..30 and 101..110; mode 1 is all arrow.
    const uint32_t past = TbDoubleClickTime() + 1;
    // h 105, v 26 lies inside the arrow part, 101..110 across and 23..30 down. The matching press
    // in the table is written { 26, 105 }, v first.
    const std::vector<MouseStep> onArrow { { 105, 26, false } };
    const std::vector<MouseStep> onBody { { 20, 20, false } };
    // The fourth member is the ticks that pass with the step. The mouse drifts by 1 and 2 pixels,
    // which still counts as standing still, and the script never releases the button: the long
    // click has to come while it is held.
    const std::vector<MouseStep> heldStill { { 20, 20, true, 1 }, { 21, 22, true, int32_t(past) }, { 20, 20 } };
    // The first step is 4 pixels from the press, and that ends the chance of a long click. Coming
    // back to the start and waiting past the limit does not restore it, so the release counts as
    // an ordinary click.
    const std::vector<MouseStep> heldAndMoved { { 24, 20, true, 1 }, { 20, 20, true, int32_t(past) }, { 20, 20, false } };
    struct Case {
        const char* what;
        int16_t subtype;
        const char* parameters;
        uint64_t events;
        TbPoint press;
        std::vector<MouseStep> steps;
        std::vector<std::string> order;
        int32_t after;
    };
    // The bit numbers are not the event numbers, they cross: bit 38 asks for the arrow's click,
    // which runs as event 39, and bit 39 asks for the long click, which runs as event 38.
    const uint64_t arrowWanted = uint64_t(1) << 38, longWanted = uint64_t(1) << 39;
    // The last number, the eleventh field, is the pop-up mode. The cases for modes 0 and 1 change
    // that field alone, so the empty fields before it must stay to keep its place.
    const char* withArrow = "Go;;;0;1;0;2;10;10;0;2;";
    const Case cases[] = {
        { "a press on the arrow", 18, withArrow, arrowWanted, { 26, 105 }, onArrow, { "event 39 b" }, 0 },
        { "the arrow when its click is not wanted is the body", 18, withArrow, 0, { 26, 105 }, onArrow,
          { "event 4 b" }, 0 },
        { "the body beside the arrow", 18, withArrow, arrowWanted, { 20, 20 }, onBody, { "event 4 b" }, 0 },
        { "mode 1 is all arrow", 18, "Go;;;0;1;0;2;10;10;0;1;", arrowWanted, { 20, 20 }, onBody, { "event 39 b" }, 0 },
        { "no pop-up mode has no arrow", 18, "Go;;;0;1;0;2;10;10;0;0;", arrowWanted, { 26, 105 }, onArrow,
          { "event 4 b" }, 0 },
        { "a bevel radio's arrow leaves its value", 20, withArrow, arrowWanted, { 26, 105 }, onArrow, { "event 39 b" },
          0 },
        { "a long click", 18, withArrow, longWanted, { 20, 20 }, heldStill, { "event 38 b" }, 0 },
        { "a long click on a bevel check box leaves its value", 19, withArrow, longWanted, { 20, 20 }, heldStill,
          { "event 38 b" }, 0 },
        { "a moved press is no long click", 19, withArrow, longWanted, { 20, 20 }, heldAndMoved, { "event 4 b" }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The form is loaded again for each case, since the subtype is part of the object's
        // description and cannot be taken from a table afterwards.
        Load({ Active(c.subtype, "b", "vB") });
        VFormObject_Control* b = Control("b");
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->SetTextP(PString(c.parameters)));
        // The wanted events are written into the record itself before the press. The same press on
        // the arrow gives event 39 with the bit set and event 4 without it.
        SetEvents(b->Record(), kActiveEventsOffset, c.events);
        SetVar("vB", 0);
        order_.clear();
        {
            // The script lives for this one click only; the next case brings its own steps.
            ScriptedMouse mouse(c.steps);
            b->Click(c.press, false);
        }
        EXPECT_EQ(order_, c.order);
        // The value separates the two kinds of click on a check box: an ordinary one turns 0 into
        // 1, while a long click runs its event and leaves 0.
        EXPECT_EQ(VarLong("vB"), c.after);
    }
}

TEST_F(ControlProcedures, AButtonGridTakesTheCellReleasedOverWhenItDiffers)
{
    // 3 columns and 2 rows over 10, 10, 30, 110: cells of about 33 by 10.
    Load({ Active(22, "grid", "vGrid") });
    VFormObject_Control* grid = Control("grid");
    // Columns come first, then rows.
    ASSERT_TRUE(grid->SetTextP(PString("3;2")));
    SetVar("vGrid", 0);
    {
        // The press at h 50, v 15 is in column 2 of row 1, which is cell 2. The release at h 100,
        // v 25 is in column 3 of row 2, which is cell 3 + 3 = 6. The cell under the release is the
        // one stored, not the pressed one.
        ScriptedMouse mouse({ { 50, 15 }, { 100, 25 }, { 100, 25, false } });
        grid->Click(TbPoint { 15, 50 }, false); // cell 2
    }
    EXPECT_EQ(VarLong("vGrid"), 6);
    EXPECT_EQ(order_, std::vector<std::string> { "event 4 grid" });
    {
        // Pressed and released in cell 6, which the variable already holds. order_ is not cleared
        // in between, so a second event would make its size 2.
        ScriptedMouse mouse({ { 100, 25, false } });
        grid->Click(TbPoint { 25, 100 }, false);
    }
    EXPECT_EQ(VarLong("vGrid"), 6);
    EXPECT_EQ(order_.size(), 1u) << "the same cell again is no change";
}

TEST_F(ControlProcedures, TheKeyboardActivatesAsTheSubtypeSays)
{
    // The delays column is compared as a whole, so an empty list demands that the delay service is
    // not called at all.
    struct Case {
        int16_t subtype;
        int32_t before, after;
        std::vector<int32_t> delays;
    };
    const Case cases[] = {
        { 2, 0, 0, { 3 } },  // drawn pressed for 3 ticks, 1 for its event, reset after it
        { 28, 0, 0, { 3 } },
        { 3, 0, 1, {} },
        { 4, 0, 1, {} },
        { 4, 1, 0, {} },
        { 4, 2, 0, {} },     // mixed gives 0
        { 7, 0, 0, {} },
        { 8, 0, 0, { 3 } },
        { 9, 0, 1, { 3 } },
        { 9, 1, 0, { 3 } },
        { 18, 0, 0, {} },
        { 19, 1, 0, {} },
        { 20, 0, 1, {} },
    };
    std::vector<ObjectDesc> specs;
    for (size_t i = 0; i < std::size(cases); ++i)
        specs.push_back(Active(cases[i].subtype, "o" + std::to_string(i), "v" + std::to_string(i)));
    Load(specs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.subtype);
        const std::string var = "v" + std::to_string(i), name = "o" + std::to_string(i);
        SetVar(var.c_str(), c.before);
        // Both logs run on from case to case, and the expectations below are for this object
        // alone.
        delays_.clear();
        order_.clear();
        VFormObject_Control* o = Control(name.c_str());
        ASSERT_NE(o, nullptr);
        // This route has no pointer and so no release outside: every enabled object in the table
        // runs event 4 exactly once, whether or not its value ends up changed.
        EXPECT_TRUE(o->ClickFromProgram());
        EXPECT_EQ(VarLong(var.c_str()), c.after);
        EXPECT_EQ(delays_, c.delays);
        EXPECT_EQ(order_, std::vector<std::string> { "event 4 " + name });
    }
}

TEST_F(ControlProcedures, ADisabledObjectNeverCounts)
{
    const int16_t subtypes[] = { 2, 3, 4, 7, 8, 9, 18, 19, 20, 22, 28 };
    std::vector<ObjectDesc> specs;
    for (int16_t s : subtypes)
        specs.push_back(Active(s, "o" + std::to_string(s), "v" + std::to_string(s)));
    Load(specs);
    for (int16_t subtype : subtypes) {
        SCOPED_TRACE(subtype);
        const std::string var = "v" + std::to_string(subtype);
        VFormObject_Control* o = Control(("o" + std::to_string(subtype)).c_str());
        ASSERT_NE(o, nullptr);
        // Meant for the grid, subtype 22, which takes its columns and rows from this text. With
        // real cells under the click, a value of 0 afterwards shows the effect of disabling and
        // not of a missing grid.
        ASSERT_TRUE(o->SetTextP(PString("3;2")));
        SetVar(var.c_str(), 0);
        // Disabled after the load and before either route is tried; order_ is cleared once, so the
        // checks below cover the mouse and the keyboard together.
        o->SetDisabled(true);
        order_.clear();
        ClickObject(o, true);
        EXPECT_FALSE(o->ClickFromProgram()) << "nor from the keyboard";
        EXPECT_TRUE(order_.empty());
        EXPECT_EQ(VarLong(var.c_str()), 0);
    }
}

// Membership takes two things: the same subtype and the same first letter of the variable name. vB
// shares both with vA, xC differs in the letter, and vD and vE differ in the subtype.
TEST_F(ControlProcedures, ClearingARadioGroupZeroesOnlyTheOtherMembers)
{
    Load({ Active(3, "a", "vA"), Active(3, "b", "vB"), Active(3, "x", "xC"), Active(4, "d", "vD"),
        Active(9, "e", "vE") });
    // All start at 1, so every 0 found afterwards is the work of the one call below.
    for (const char* v : { "vA", "vB", "xC", "vD", "vE" })
        SetVar(v, 1);
    appearance::ClearRadioGroup(*Control("a"));
    EXPECT_EQ(VarLong("vA"), 1) << "itself";
    EXPECT_EQ(VarLong("vB"), 0);
    EXPECT_EQ(VarLong("xC"), 1) << "another group";
    EXPECT_EQ(VarLong("vD"), 1) << "a check box";
    EXPECT_EQ(VarLong("vE"), 1) << "another subtype";
}

TEST_F(ControlProcedures, TheNeighbourRadioButtonWrapsAroundTheChainOfItsGroup)
{
    // The chain is a, d, x, c, e. The group is vA, VC and ve, since the case of the first letter
    // does not matter; d is skipped for its subtype and x for its letter.
    Load({ Active(3, "a", "vA"), Active(4, "d", "vD"), Active(3, "x", "xB"), Active(3, "c", "VC"),
        Active(3, "e", "ve") });
    Handle a = Control("a")->Record(), x = Control("x")->Record(), c = Control("c")->Record(),
           e = Control("e")->Record();
    // The search gets the head of the page's object chain as well as the starting object, because
    // wrapping needs a place to start over from.
    Handle chain = PageFirst(context_->Form(), 1);
    struct Case {
        Handle from;
        bool backward;
        Handle expected;
    };
    const Case cases[] = {
        { a, false, c }, { c, false, e }, { e, false, a }, // past the end: the first
        { a, true, e }, { e, true, c }, { c, true, a },    // before the start: the last
        { x, false, x }, { x, true, x },                   // alone in its group
    };
    for (const Case& k : cases)
        EXPECT_EQ(appearance::FindNeighbourRadio(k.from, chain, k.backward), k.expected);
    // Without a starting object there is no group to search, and the answer is null.
    EXPECT_EQ(appearance::FindNeighbourRadio(nullptr, chain, false), nullptr);

    // The arrow keys move the focus there: right and down forward, left and up back.
    VFormObject* focused = nullptr;
    // Records the object that would get the focus instead of moving it, so a null left in focused
    // means that no move was asked for.
    TheControlServices().FocusObject = [&](VFormObject* o) { focused = o; };
    // From a, the first of the group, forward leads to c and backward wraps to e. One starting
    // object thus tells both directions apart.
    const std::pair<uint8_t, const char*> keys[] = { { 29, "c" }, { 31, "c" }, { 28, "e" }, { 30, "e" } };
    for (const auto& [key, expected] : keys) {
        focused = nullptr;
        // Everything starts at zero; the key code in message is the only thing that varies between
        // the presses.
        TbEventRecord event {};
        event.what = kEventKeyDown;
        event.message = key;
        Control("a")->KeyPress(event);
        EXPECT_EQ(focused, Control(expected)) << int(key);
    }
    focused = nullptr;
    TbEventRecord event {};
    event.what = kEventKeyDown;
    event.message = 29;
    Control("x")->KeyPress(event);
    // The search itself answers x for x, as the table above shows, yet the key must not ask for a
    // focus change to the object that started it.
    EXPECT_EQ(focused, nullptr) << "alone in its group: the focus stays";
}

TEST_F(ControlProcedures, LookFamiliesAndButtonLikeSubtypes)
{
    // The pairs 6, 3 and 3, 6 are both listed because the order of the two arguments must not
    // matter.
    struct Family {
        int16_t a, b;
        bool same;
    };
    const Family families[] = { { 6, 3, true }, { 3, 6, true }, { 6, 6, true }, { 4, 4, true }, { 6, 4, false },
        { 1, 2, false }, { 3, 5, false } };
    for (const Family& f : families)
        EXPECT_EQ(appearance::IsSameLookFamily(f.a, f.b), f.same) << f.a << " " << f.b;

    std::vector<ObjectDesc> specs;
    const int16_t subtypes[] = { 2, 7, 8, 18, 28, 29, 3, 4, 9, 19, 20, 22, 0 };
    for (int16_t s : subtypes)
        specs.push_back(Active(s, "o" + std::to_string(s), "v" + std::to_string(s)));
    Load(specs);
    for (int16_t s : subtypes) {
        // The expected set is spelled out here so that the test does not lean on the function it
        // checks. Radio buttons, check boxes, the grid and subtype 0 have to answer false.
        const bool like = s == 2 || s == 7 || s == 8 || s == 18 || s == 28 || s == 29;
        EXPECT_EQ(appearance::IsButtonLike(Control(("o" + std::to_string(s)).c_str())->Record()), like) << s;
    }
    EXPECT_FALSE(appearance::IsButtonLike(nullptr));
}

} // namespace

// The value is the point's share of the track, scaled to the limits, rounded to the step and then
// held within the limits. With limits 0 to 99 and a step of 10, h 108 is 98 of 100 pixels, or
// 97.02; it rounds to 100 and is cut back to 99.
TEST(IndicatorTracking, TheValueUnderAPointFollowsTheKindAndItsLimits)
{
    struct Case {
        const char* what;
        int16_t kind;
        TbRect bounds;
        double minimum, maximum, step;
        TbPoint point; // v, h
        double value;
    };
    // Kind 12 appears with both shapes: the rectangle wider than high runs from left to right, the
    // higher one from its bottom up. On the tall one v 25 is 75 pixels above the bottom, which
    // gives 75.
    const TbRect wide { 10, 10, 30, 110 }, tall { 0, 0, 100, 20 }, dial { 0, 0, 100, 100 };
    // The dial reads the angle around its centre: left is 0, top is 90 and right is 180. A point
    // below the centre has no value of its own and takes the end on its side, so h 20 gives 0 and
    // h 80 gives 180.
    const Case cases[] = {
        { "half way along", 12, wide, 0, 100, 0, { 20, 60 }, 50 },
        { "left of the track is the minimum", 12, wide, 0, 100, 0, { 20, 0 }, 0 },
        { "right of the track is the maximum", 13, wide, 0, 100, 0, { 20, 300 }, 100 },
        { "a step of 5 takes 12 down", 12, wide, 0, 100, 5, { 20, 22 }, 10 },
        { "and 13 up", 12, wide, 0, 100, 5, { 20, 23 }, 15 },
        { "a rounding past the maximum is kept at it", 12, wide, 0, 99, 10, { 20, 108 }, 99 },
        { "a vertical one from its bottom", 12, tall, 0, 100, 0, { 25, 10 }, 75 },
        { "below a vertical one's bottom is the minimum", 12, tall, 0, 100, 0, { 150, 10 }, 0 },
        { "a negative range", 13, wide, -50, 50, 0, { 20, 35 }, -25 },
        { "the dial's left end", 14, dial, 0, 180, 0, { 50, 0 }, 0 },
        { "the dial's top", 14, dial, 0, 180, 0, { 0, 50 }, 90 },
        { "the dial's right end", 14, dial, 0, 180, 0, { 50, 100 }, 180 },
        { "the dial's lower left quarter", 14, dial, 0, 180, 0, { 90, 20 }, 0 },
        { "the dial's lower right quarter", 14, dial, 0, 180, 0, { 90, 80 }, 180 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bounds and track are the same rectangle here, as without labels. The last argument, -1,
        // is the value to keep when there is no track; no case expects it, so falling back to it
        // by mistake would fail.
        EXPECT_NEAR(appearance::IndicatorValueAt(c.kind, c.bounds, c.bounds, c.minimum, c.maximum, c.step, c.point, -1),
            c.value, 1e-9);
    }
    // The track has left and right both at 10, so a share of its width would mean dividing by
    // zero. The value passed last, 42, has to come back unchanged.
    EXPECT_EQ(appearance::IndicatorValueAt(12, wide, TbRect { 10, 10, 30, 10 }, 0, 100, 0, { 20, 60 }, 42), 42)
        << "an empty track changes nothing";
}

TEST(IndicatorTracking, LabelsTakeTheirRoomFromTheTrack)
{
    struct Case {
        const char* what;
        TbRect bounds;
        int16_t kind, options;
        TbRect track;
    };
    const TbRect wide { 10, 10, 40, 110 }, tall { 0, 0, 100, 40 };
    // Options 2 puts labels below or to the right, and adding bit 0 moves them to the other side,
    // as 3 and 0x11 show. Options 0 leaves the whole rectangle to the track.
    const Case cases[] = {
        { "no labels", wide, 12, 0, wide },
        { "labels below", wide, 12, 2, { 10, 25, 25, 95 } },
        { "graduation labels above", wide, 13, 0x11, { 25, 25, 40, 95 } },
        { "labels right", tall, 12, 2, { 5, 0, 95, 15 } },
        { "labels left", tall, 12, 3, { 5, 25, 95, 40 } },
        { "a dial keeps its bounds", wide, 14, 2, wide },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With 10 and 20 as label sizes, a horizontal track loses 15 of its height (10 + 5) and 15
        // at each end (half of 20, plus 5). A vertical one loses 25 of its width (20 + 5) and 5 at
        // each end.
        const TbRect r = appearance::IndicatorTrackRect(c.bounds, c.kind, c.options, 10, 20);
        // Each edge is compared on its own, so a failure names the one that is off.
        EXPECT_EQ(r.top, c.track.top);
        EXPECT_EQ(r.left, c.track.left);
        EXPECT_EQ(r.bottom, c.track.bottom);
        EXPECT_EQ(r.right, c.track.right);
    }
}

TEST_F(ControlProcedures, ADragOnAnIndicatorStoresItsValueAndKeepsAnIntegerType)
{
    Load({ Active(12, "thermo", "vThermo"), Active(13, "ruler", "vRuler"), Active(14, "dial", "vDial"),
        Active(12, "live", "vLive") });
    // The first two fields are the limits and the fourth is the step. The fifth holds the options,
    // left out here and in the ruler and set to 32 for the live one.
    ASSERT_TRUE(Control("thermo")->SetTextP(PString("0;100;10;5")));
    ASSERT_TRUE(Control("ruler")->SetTextP(PString("0;100")));
    ASSERT_TRUE(Control("live")->SetTextP(PString("0;100;0;0;32")));
    // The three variables start as a text, a long and a long, since the type a variable has before
    // the drag decides the type it is stored with.
    SetText("vThermo", "a string");
    SetVar("vRuler", 7);
    SetVar("vLive", 0);
    {
        // Pressed at 50, dragged to 73 (rounded to 75), let go further on.
        ScriptedMouse mouse({ { 83, 20 }, { 100, 20, false } });
        // The track is 10..110, so h 83 stands for 73 and the step of 5 makes it 75. The release
        // at h 100 would give 90; it is not used, the last point with the button down counts.
        Control("thermo")->Click(TbPoint { 20, 60 }, false);
    }
    // The whole record is read, because its type is checked along with its number.
    LanguageValueRecord v = Var(kScopeProcess, "vThermo");
    EXPECT_EQ(v.type, kLvReal) << "a string variable becomes a real";
    EXPECT_EQ(v.Real(), 75);
    EXPECT_EQ(order_, std::vector<std::string> { "event 4 thermo" });
    {
        ScriptedMouse mouse({ { 30, 20, false } });
        // h 40 gives 30 and the release at h 30 would give 20, so the value of the press is kept
        // here as well.
        Control("ruler")->Click(TbPoint { 20, 40 }, false);
    }
    EXPECT_EQ(Var(kScopeProcess, "vRuler").type, kLvLong) << "a long stays a long";
    EXPECT_EQ(VarLong("vRuler"), 30);
    order_.clear();
    {
        // The press at h 30 gives 20, then h 40 gives 30, the repeated h 40 gives nothing new and
        // h 60 gives 50. That is three changes and three events 20, then event 4 at the release.
        ScriptedMouse mouse({ { 40, 20 }, { 40, 20 }, { 60, 20 }, { 60, 20, false } });
        Control("live")->Click(TbPoint { 20, 30 }, false);
    }
    EXPECT_EQ(order_, (std::vector<std::string> { "event 20 live", "event 20 live", "event 20 live", "event 4 live" }))
        << "options above 31 run event 20 on each change, not when the mouse stands still";
    EXPECT_EQ(VarLong("vLive"), 50);
    // The variable holds 3, which the click would overwrite if the dial were enabled.
    Control("dial")->SetDisabled(true);
    SetVar("vDial", 3);
    order_.clear();
    {
        ScriptedMouse mouse({ { 100, 20, false } });
        Control("dial")->Click(TbPoint { 20, 100 }, false);
    }
    EXPECT_EQ(VarLong("vDial"), 3) << "a disabled dial keeps its value";
    EXPECT_TRUE(order_.empty());
}

TEST_F(ControlProcedures, AClickOnAnEnabledTabMakesItTheArraysCurrentElement)
{
    Load({ Active(16, "tabs", "vTabs", TbRect { 10, 10, 110, 310 }) });
    LanguageValueRecord tabs, flags;
    ASSERT_TRUE(DeclareArray(tabs, kLvLong, 3, true, 0, true));
    for (int32_t i = 1; i <= 3; ++i) {
        // The numbers serve as the tab labels and have six digits each, so the tabs come out about
        // equally wide and the points in the table can be fixed.
        LanguageValueRecord n = MakeLong(i * 100000);
        ASSERT_TRUE(SetArrayElementAt(tabs, i, 0, n));
    }
    // The array's current element is the selected tab, so the first tab is selected at the start.
    tabs.Set<int16_t>(kLvArrayCurrent, 1);
    ASSERT_TRUE(SetVariable(kScopeProcess, tabs, PString("vTabs"), 0));
    // Tab 2 is disabled; the flags end before tab 3, which stays enabled.
    ASSERT_TRUE(DeclareArray(flags, kLvBoolean, 2, true, 0, true));
    // Only element 1 is set. Element 2 keeps the false it was declared with and so disables its
    // tab.
    LanguageValueRecord yes = MakeBoolean(true);
    ASSERT_TRUE(SetArrayElementAt(flags, 1, 0, yes));
    // The flags are found by name: the tab array's name followed by an underscore.
    ASSERT_TRUE(SetVariable(kScopeProcess, flags, PString("vTabs_"), 0));
    // Fetched from the variable at each call, because a click changes the stored array and not the
    // local tabs.
    auto current = [] {
        LanguageValueRecord v = Var(kScopeProcess, "vTabs");
        return int32_t(v.ArrayCurrent());
    };
    // Tabs of about 60 pixels each, from the left edge along the top.
    struct Case {
        const char* what;
        TbPoint point;
        int32_t current;
        bool counts;
    };
    // The order matters. The third row selects tab 3, which is why the fourth still expects 3 and
    // why a click on tab 1 counts in the last row but not in the first.
    const Case cases[] = {
        { "the selected tab", { 15, 40 }, 1, false },
        { "a disabled tab", { 15, 100 }, 1, false },
        { "an enabled tab", { 15, 160 }, 3, true },
        { "below the tabs, on the panel", { 80, 40 }, 3, false },
        { "the first tab again", { 15, 40 }, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        order_.clear();
        // The step is built from the same point as the press, with h and v swapped into the order
        // the mouse takes.
        ScriptedMouse mouse({ { c.point.h, c.point.v, false } });
        Control("tabs")->Click(c.point, false);
        EXPECT_EQ(current(), c.current);
        EXPECT_EQ(!order_.empty(), c.counts);
    }
}

TEST_F(ControlProcedures, ANumberNamingAChoiceListGivesATabPerItemWithItsIcon)
{
    // The structure's list 5, stored and read back as the open reads it.
    const StorageServices fake = gStorageServices;
    testsupport::TempDir dir;
    // The resource manager and the byte swap templates are in place before the file is created, so
    // the lists pass through them both when written and when read back.
    InitPseudoResManager();
    UnloadByteSwapTemplates();
    ASSERT_EQ(LoadByteSwapTemplatesFrom(std::string(SEVENQ_SHARE_DIR) + "/7Q Extensions/ByteSwap.txt"), noErr);
    const std::string path = (dir.path() / "Base.7QR").string();
    int16_t ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
    ASSERT_GT(ref, 0);
    ChoiceList list;
    // Autumn has no icon, which keeps this list from ever being shown as icons alone; list 7 below
    // is the one for that.
    list.items = { ChoiceItem { "Spring", 1, 0x10080, 0, 0, false, {} }, ChoiceItem { "Summer", 2, 0x10081, 0, 0, false, {} },
        ChoiceItem { "Autumn", 3, 0, 0, 0, false, {} } };
    std::vector<uint8_t> bytes;
    ASSERT_EQ(WriteChoiceListRecord(list, bytes), noErr);
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    ASSERT_EQ(PseudoAddResource(h, kChoiceListType, 5), noErr);
    // List 7: every item has an icon.
    for (ChoiceItem& item : list.items)
        item.icon = 0x10080;
    ASSERT_EQ(WriteChoiceListRecord(list, bytes), noErr);
    h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    ASSERT_EQ(PseudoAddResource(h, kChoiceListType, 7), noErr);
    ASSERT_EQ(PseudoCloseResFile(ref, true), noErr);
    // Opened again by its path, so the lists below come from what was stored and not from the
    // handles made above.
    ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    // The lists are held in memory from here on: the file is closed and the manager disposed of
    // right after, while the tabs go on using lists 5 and 7.
    LoadOpenChoiceLists({ 5, 7 });
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
    // Puts back the copy of the storage services taken at the start, before any form is loaded.
    gStorageServices = fake;
    const AppearanceServices saved = TheAppearanceServices();
    TheAppearanceServices().ListItems = ChoiceListTabItems;
    // Knows the two icon numbers used here, 16 wide and 24 high, and gives 0 by 0 for any other.
    // The height is derived from the width, so the width has to be set first.
    TheAppearanceServices().GetItemIconSize = [](int32_t icon, int16_t* w, int16_t* h) {
        *w = icon == 0x10080 || icon == 0x10081 ? 16 : 0;
        *h = *w ? 24 : 0;
    };

    // The first row is 300 wide and the second only 90, so the same kind of object shows both
    // layouts.
    Load({ Active(16, "tabs", "vSeason", TbRect { 10, 10, 110, 310 }),
        Active(16, "narrow", "vIcons", TbRect { 150, 10, 200, 100 }) });
    LanguageValueRecord number = MakeLong(5);
    ASSERT_TRUE(SetVariable(kScopeProcess, number, PString("vSeason"), 0));
    VFormObject_Control* o = Control("tabs");
    IObjSource source;
    // With no click yet, the first item is the selected tab.
    EXPECT_EQ(BuildTabs(*o, source), 1);
    EXPECT_EQ(source.tabs, (std::vector<std::string> { "Spring", "Summer", "Autumn" }));
    EXPECT_EQ(source.tabIcons, (std::vector<int32_t> { 0x10080, 0x10081, 0 }));
    EXPECT_EQ(source.tabsDisabled, (std::vector<bool> { false, false, false }));

    // A click on the second tab makes it the list's current item; the number stays.
    ScriptedMouse mouse({ { 110, 15, false } });
    Control("tabs")->Click(TbPoint { 15, 110 }, false);
    // The variable holds the list's number, so the selection cannot be kept there as an array
    // keeps its current element. The object holds it, and the next build reads it back.
    EXPECT_EQ(o->tabListCurrent_, 2);
    EXPECT_EQ(Var(kScopeProcess, "vSeason").Long(), 5);
    IObjSource after;
    EXPECT_EQ(BuildTabs(*o, after), 2);

    // A number that names no list gives no tabs.
    LanguageValueRecord other = MakeLong(6);
    ASSERT_TRUE(SetVariable(kScopeProcess, other, PString("vSeason"), 0));
    IObjSource none;
    BuildTabs(*o, none);
    EXPECT_TRUE(none.tabs.empty());

    // Too narrow for the labels, wide enough for the icons: the row shows icons only and
    // the tab under the mouse tells its label in a tip; the wide row shows none.
    LanguageValueRecord icons = MakeLong(7);
    ASSERT_TRUE(SetVariable(kScopeProcess, icons, PString("vIcons"), 0));
    VFormObject_Control* narrow = Control("narrow");
    IObjSource iconsOnly;
    BuildTabs(*narrow, iconsOnly);
    // The two low bits tell how a crowded row copes: 1 for scrolling, 2 for icons only. The mask
    // drops the bit that marks a row as laid out.
    EXPECT_EQ(narrow->tabLayout_ & 3, 2) << "icons only";
    IObjSource laidOut;
    // The first build left its layout in the object; this one checks that the layout also reaches
    // the source that the drawing works from.
    BuildTabs(*narrow, laidOut);
    EXPECT_TRUE(laidOut.tabIconsOnly) << "the looks are told to leave the titles out";
    EXPECT_FALSE(source.tabIconsOnly);
    SetTipsOn(true);
    // Takes down any tip still showing, so that the text read below can only come from this test.
    HideCommandTip(false);
    EXPECT_FALSE(appearance::ShowTabTip(*o, TbPoint { 15, 30 })) << "a row that shows its labels has no tips";
    // v 190 is still inside the object, which reaches down to 200, so it is the tab row and not
    // the rectangle that limits the tips.
    EXPECT_FALSE(appearance::ShowTabTip(*narrow, TbPoint { 190, 20 })) << "below the tab row";
    // The mouse resting over the first tab.
    ASSERT_TRUE(TheControlServices().ShowTabTip) << "the object's pointer tracking asks for it";
    ASSERT_TRUE(TheControlServices().ShowTabTip(*narrow, TbPoint { 155, 15 }));
    ASSERT_NE(TipShownText(), nullptr);
    // The tip is a Pascal string: its first byte is the length and the characters follow without a
    // closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(TipShownText() + 1), TipShownText()[0]), "Spring");
    HideCommandTip(false);
    // The list and icon services are global, so they are restored before the open lists are let
    // go.
    TheAppearanceServices() = saved;
    ReleaseOpenChoiceLists();
}

TEST(TabRowLayout, IconsOfAListWidenAndRaiseTheRowAndMayShowAlone)
{
    const std::vector<int16_t> labels(4, 40);
    const std::vector<TbPoint> icons(4, TbPoint { 24, 16 }); // 16 wide, 24 high
    // 4 x (40 + 10 + 18) = 272 in 300: no overflow, the row as high as the icons.
    TabRowLayout l = LayoutTabRecord(labels, 1, 1, 0, 15, 300, &icons);
    // The flags add up: 4 marks a row that is laid out, 1 one that scrolls and 2 one that shows
    // icons only. A plain 4 means that everything fits.
    EXPECT_EQ(l.flags, 4);
    // The icon's 24 plus 5 is more than the label's 15 plus 5, so the icon decides the height.
    EXPECT_EQ(l.tabHeight, 29);
    EXPECT_EQ(l.runningWidths.back(), 272);
    // In 200 the icons alone (4 x 26 = 104) fit: icons only.
    l = LayoutTabRecord(labels, 1, 1, 0, 15, 200, &icons);
    EXPECT_EQ(l.flags, 4 | 2);
    // One tab without an icon: the row scrolls instead.
    std::vector<TbPoint> mixed = icons;
    // A tab without an icon would be blank in an icons-only row, so a single one is enough to rule
    // that layout out.
    mixed[2] = TbPoint { 0, 0 };
    l = LayoutTabRecord(labels, 1, 1, 0, 15, 200, &mixed);
    EXPECT_EQ(l.flags, 4 | 1);
    // Icons that do not fit alone scroll too.
    l = LayoutTabRecord(labels, 1, 1, 0, 15, 100, &icons);
    EXPECT_EQ(l.flags, 4 | 1);
}

namespace {

TEST(TabRowLayout, TheFirstVisibleTabFollowsTheSelectedOneWhenTheRowOverflows)
{
    // The cases point to these vectors, which therefore have to outlive the table.
    const std::vector<int16_t> ten(10, 40), hundred(100, 40), three(3, 40);
    struct Case {
        const char* what;
        const std::vector<int16_t>* widths;
        int32_t selected;
        int16_t first;
        uint8_t flags;
        int16_t expectedFirst;
        uint8_t expectedFlags;
    };
    // Tabs of 50 pixels in a row of 200: the tabs before the selected one may take
    // 200 - 50 - 40 = 110 pixels, two tabs.
    const Case cases[] = {
        { "the row fits: the first tab", &three, 3, 3, 5, 1, 4 },
        { "selected far right: two tabs before it", &ten, 8, 1, 5, 6, 5 },
        { "selected before the first shown", &ten, 3, 6, 5, 3, 5 },
        { "not laid out yet: from the first", &ten, 2, 6, 0, 1, 5 },
        { "an icons-only row starts over", &ten, 2, 6, 6, 1, 5 },
        { "selected element 0 is the first tab", &ten, 0, 4, 5, 1, 5 },
        { "past the count: the last tab", &ten, 99, 1, 5, 8, 5 },
        { "a hundred tabs, the 90th selected", &hundred, 90, 1, 5, 88, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old first tab and flags go in and the new ones come out. With tab 8 selected, tabs 6
        // and 7 take 100 of the 110 pixels, so the row starts at 6; a third tab would need 150.
        const TabRowLayout l = LayoutTabRecord(*c.widths, c.selected, c.first, c.flags, 15, 200);
        EXPECT_EQ(l.firstVisible, c.expectedFirst);
        // The scroll bit is worked out anew: the three tabs come in with 5 and leave with 4,
        // because their 150 pixels fit into 200.
        EXPECT_EQ(l.flags, c.expectedFlags);
        EXPECT_EQ(l.tabHeight, 20);
        ASSERT_EQ(l.runningWidths.size(), c.widths->size()) << "every tab's running width is kept";
        // The widths are running sums, so the last is the width of the full row: ten tabs give 500
        // and a hundred give 5000, also when most of them are out of view.
        EXPECT_EQ(l.runningWidths.back(), int32_t(c.widths->size()) * 50);
    }
    // With no tabs the old first tab of 3 means nothing, and the row goes back to 1.
    const TabRowLayout none = LayoutTabRecord({}, 1, 3, 5, 15, 200);
    EXPECT_EQ(none.firstVisible, 1);
    EXPECT_TRUE(none.runningWidths.empty());
}

} // namespace

TEST_F(ControlProcedures, TheScrollArrowsOfARowThatOverflowsMoveItsFirstTab)
{
    // The row is 180 wide, too little for twelve labels of this length, so it has to scroll.
    Load({ Active(16, "tabs", "vTabs", TbRect { 10, 10, 110, 190 }) });
    LanguageValueRecord tabs;
    ASSERT_TRUE(DeclareArray(tabs, kLvText, 12, true, 0, true));
    for (int32_t i = 1; i <= 12; ++i) {
        const std::string label = "Tab number " + std::to_string(i);
        LanguageValueRecord t = MakeText(label.data(), int32_t(label.size()));
        ASSERT_TRUE(SetArrayElementAt(tabs, i, 0, t));
        ClearValue(t);
    }
    // 0 means that no element is chosen. The drawing treats it as the first tab, but scrolling
    // must not write that back, which is why each case below still expects 0.
    tabs.Set<int16_t>(kLvArrayCurrent, 0);
    ASSERT_TRUE(SetVariable(kScopeProcess, tabs, PString("vTabs"), 0));
    VFormObject_Control* o = Control("tabs");
    IObjSource source;
    EXPECT_EQ(BuildTabs(*o, source), 1) << "current element 0 selects the first tab";
    EXPECT_TRUE(source.tabsDisabled.empty()) << "without a \"_\" array every tab is enabled";
    EXPECT_EQ(source.firstTab, 1);
    // The arrows are the last 32 pixels of the tab row: left half back, right half on.
    const TbPoint right { 15, 185 }, left { 15, 165 };
    struct Case {
        const char* what;
        TbPoint point;
        int16_t first;
    };
    // Each row continues from the one before: back at tab 1 does nothing, two steps on lead to 3
    // and one back to 2. The points stand on either side of h 174, the middle of the arrows'
    // 158..190.
    const Case cases[] = {
        { "back at the first tab", left, 1 },
        { "one on", right, 2 },
        { "two on", right, 3 },
        { "back one", left, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        order_.clear();
        ScriptedMouse mouse({ { c.point.h, c.point.v, false } });
        o->Click(c.point, false);
        EXPECT_EQ(o->firstTab_, c.first);
        EXPECT_TRUE(order_.empty()) << "a scroll is no click on a tab";
        EXPECT_EQ(Var(kScopeProcess, "vTabs").ArrayCurrent(), 0);
        IObjSource again;
        // The source is built afresh after the click, so this checks the tab the object remembers
        // and not one left from an earlier build.
        BuildTabs(*o, again);
        EXPECT_EQ(again.firstTab, c.first) << "the drawing starts from the same tab";
    }
    // Twenty clicks are more than the twelve tabs could need, so the row is sure to have reached
    // its end.
    for (int i = 0; i < 20; ++i) {
        ScriptedMouse mouse({ { right.h, right.v, false } });
        o->Click(right, false);
    }
    const int16_t last = o->firstTab_;
    // Where the row stops depends on the width of the labels, so only a range is checked, and the
    // extra click below shows that it is the end.
    EXPECT_LE(last, 12);
    EXPECT_GT(last, 3);
    ScriptedMouse mouse({ { right.h, right.v, false } });
    o->Click(right, false);
    EXPECT_EQ(o->firstTab_, last) << "the arrows stop once the last tab shows";
}
