// The trackers of pressed objects, driven by a scripted mouse through the look's
// tracking loop: what the look is asked to draw at each step (hilite and value), the
// answer, the value the tracker leaves, the long click of event 39 and the classes
// that have no tracker.
#include "tests/forms/appearance/AppearanceFixture.h"
#include "tests/support/RecordingPort.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "forms/appearance/VI_Trackers.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "toolbox/Memory.h"

#include <memory>

using namespace appearance;
using namespace formtest;

namespace {

// Logs every draw of a button, radio button, check box and grid cell the trackers ask
// for, and draws nothing.
struct LoggingLook : VI_Handler {
    LoggingLook() : VI_Handler(3) { }
    void DrawPushButton(VIObj& o) override { Log("button", o); }
    // The word follows the class the record holds at the moment of the draw, so the log also shows
    // a class set only while tracking runs: a kClassBoolean object is logged as "radio" or
    // "check".
    void DrawRadioOrCheck(VIObj& o) override { Log(o.Record().drawingClass == kClassRadio ? "radio" : "check", o); }
    void DrawGridCell(const TbRect&, int32_t n, int32_t, int32_t, bool pressed) override
    {
        log.push_back("cell " + std::to_string(n) + (pressed ? " pressed" : " released"));
    }
    void TrackTabClick(VIObj&, TbPoint p) override { log.push_back("tab " + std::to_string(p.h)); }
    // Hilite and value are turned into text at once because the tracker changes both between
    // draws. In "button 3/0" the hilite is 3 and the value 0; the tests expect hilite 1 while
    // pressed, 2 when dragged outside, 3 when released inside and 0 when released outside.
    void Log(const char* what, VIObj& o)
    {
        log.push_back(std::string(what) + " " + std::to_string(o.hilite) + "/" + std::to_string(o.Record().value));
    }
    std::vector<std::string> log;
};

class ControlTrackers : public AppearanceFixture {
protected:
    void SetUp() override
    {
        AppearanceFixture::SetUp();
        port_ = std::make_unique<RecordingPort>(300, 200);
        port_->MakeCurrent();
    }
    void TearDown() override
    {
        // The port goes before the base fixture is torn down, the reverse of the order in SetUp.
        port_.reset();
        AppearanceFixture::TearDown();
    }
    // An object of the class at (10, 10, 30, 90).
    static void Make(VIObj& o, int16_t drawingClass, int32_t value = 0, uint8_t flags = kVIEnabled)
    {
        // Rectangles run top, left, bottom, right and TbPoint takes v before h, but a MouseStep
        // takes h before v. Step { 40, 15 } is therefore inside this object (h 40 between 10 and
        // 90, v 15 between 10 and 30), while { 150, 20 } is past its right edge.
        o.SetBounds(TbRect { 10, 10, 30, 90 });
        o.Record().drawingClass = drawingClass;
        o.Record().value = value;
        o.Record().flags = flags;
    }
    // Presses at (20, 20), follows the steps and answers the tracker's result.
    bool Track(VIObj& o, std::vector<MouseStep> steps)
    {
        // The script has to exist before TrackObject starts and lasts until this method returns.
        // The log is emptied so that a test calling Track several times compares only the draws of
        // the latest press.
        ScriptedMouse mouse(std::move(steps));
        look_.log.clear();
        return look_.TrackObject(o, TbPoint { 20, 20 });
    }

    LoggingLook look_;
    std::unique_ptr<RecordingPort> port_;
};

using Log = std::vector<std::string>;

TEST_F(ControlTrackers, APushButtonIsDrawnPressedWhileTheMouseIsOverItAndCountsWhenReleasedInside)
{
    VIObj o;
    Make(o, kClassPushButton);
    // In, out, back in, released inside: pressed, outside, pressed, activated.
    EXPECT_TRUE(Track(o, { { 25, 20 }, { 150, 20 }, { 40, 15 }, { 40, 15, false } }));
    // The press and four steps give only four draws: { 25, 20 } is inside like the press, so
    // nothing changes. Crossing the edge or releasing the button is what causes a new draw.
    EXPECT_EQ(look_.log, (Log { "button 1/0", "button 2/0", "button 1/0", "button 3/0" }));
    EXPECT_EQ(o.Record().partCode, 1);
    EXPECT_EQ(o.partB, 1) << "a plain click";
    // Released outside: false, drawn normal.
    EXPECT_FALSE(Track(o, { { 150, 50 }, { 150, 50, false } }));
    EXPECT_EQ(look_.log, (Log { "button 1/0", "button 2/0", "button 0/0" }));
    // The same object was activated above and its partCode was left at 1, so 0 here shows that a
    // failed press resets it.
    EXPECT_EQ(o.Record().partCode, 0);
    // The button already up at the press: released where it was pressed.
    EXPECT_TRUE(Track(o, {}));
    EXPECT_EQ(look_.log, (Log { "button 1/0", "button 3/0" }));
}

TEST_F(ControlTrackers, ClassesWithoutATrackerAnswerFalseAtOnce)
{
    const int16_t classes[] = { kClassEmpty, kClassLine, kClassRectangle, kClassGroupBox, kClassBordered, kClassOval,
        kClassRuler, kClassDial, kClassSeparator, kClassScrollBar, 21, -1 };
    for (int16_t c : classes) {
        VIObj o;
        Make(o, c);
        // The script holds steps to read, so a poll count of 0 means that no tracking loop ran,
        // not that there was nothing to poll.
        ScriptedMouse mouse({ { 20, 20 }, { 20, 20, false } });
        look_.log.clear();
        EXPECT_FALSE(look_.TrackObject(o, TbPoint { 20, 20 })) << c;
        EXPECT_TRUE(look_.log.empty()) << c;
        EXPECT_EQ(mouse.Polls(), 0u) << "the mouse is never read for class " << c;
    }
}

TEST_F(ControlTrackers, RadioButtonsAndCheckBoxesStepTheirValueOnlyWhenReleasedInside)
{
    struct Case {
        const char* what;
        int16_t drawingClass;
        uint8_t flags;
        std::vector<int32_t> values; // after each click released inside
    };
    const Case cases[] = {
        { "a three-state check box", kClassCheckBox, kVIEnabled | kVIThreeState, { 1, 2, 0, 1 } },
        { "a two-state check box", kClassCheckBox, kVIEnabled, { 1, 0, 1 } },
        // The tracker turns a radio button off too; the form runtime sets radios itself.
        { "a radio button", kClassRadio, kVIEnabled, { 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One object serves all the clicks of a case, each starting from the value the last one
        // left: three states run 0, 1, 2, 0, 1 and two states 0, 1, 0, 1.
        VIObj o;
        Make(o, c.drawingClass, 0, c.flags);
        int32_t before = 0;
        for (int32_t expected : c.values) {
            EXPECT_TRUE(Track(o, { { 20, 20, false } }));
            EXPECT_EQ(o.Record().value, expected);
            const std::string kind = c.drawingClass == kClassRadio ? "radio " : "check ";
            // The pressed draw still shows the old value and only the release shows the new one.
            // The second click on the three-state box logs "check 1/1", then "check 3/2".
            EXPECT_EQ(look_.log, (Log { kind + "1/" + std::to_string(before), kind + "3/" + std::to_string(expected) }));
            before = expected;
        }
        EXPECT_FALSE(Track(o, { { 150, 20 }, { 150, 20, false } }));
        EXPECT_EQ(o.Record().value, before) << "released outside: the value at the press";
        EXPECT_EQ(look_.log.back(), (c.drawingClass == kClassRadio ? "radio 0/" : "check 0/") + std::to_string(before));
    }
}

TEST_F(ControlTrackers, ALongClickWantedByEvent39EndsThePressHeldStill)
{
    Handle record = TbHandleNew(formrec::kControlRecordMinimum);
    ASSERT_NE(record, nullptr);
    std::memset(*record, 0, size_t(formrec::kControlRecordMinimum));
    formrec::SetByte(record, formrec::kKindOffset, formrec::kKindActive);
    const uint32_t past = TbDoubleClickTime() + 1;
    struct Case {
        const char* what;
        bool wanted;
        std::vector<MouseStep> steps;
        bool result;
        int16_t partB;
        size_t polls; // the polls of the button the loop made
    };
    // In the first case the pointer drifts by 1 and 2 pixels, which still counts as still, and the
    // loop ends at the second poll without reading the third step. In the next two, a 3 pixel move
    // cancels the long click for good: returning to (20, 20) and waiting past the time still gives
    // a plain click, partB 1.
    const Case cases[] = {
        { "held still past the double-click time", true, { { 20, 20, true, 1 }, { 21, 22, true, int32_t(past) }, { 20, 20 } },
          true, 2, 2 },
        { "a move of 3 pixels gives it up", true,
          { { 23, 20, true, 1 }, { 20, 20, true, int32_t(past) }, { 20, 20, false } }, true, 1, 3 },
        { "a move of 3 pixels down too", true, { { 20, 23, true, 1 }, { 20, 20, true, int32_t(past) }, { 20, 20, false } },
          true, 1, 3 },
        { "not wanted", false, { { 20, 20, true, 1 }, { 21, 22, true, int32_t(past) }, { 20, 20, false } }, true, 1, 3 },
        { "released before the time", true, { { 20, 20, true, 1 }, { 20, 20, false } }, true, 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mask is 64 bits wide, so the 1 is widened before the shift; bit 39 does not fit a
        // 32-bit int. It is written for each case, which also clears the bit left by the case
        // before.
        formrec::SetEvents(record, formrec::kActiveEventsOffset, c.wanted ? uint64_t(1) << 39 : 0);
        // The form object works on the shared record and o keeps a plain pointer to it. Declared
        // before o, it outlives o, and the record is disposed of only after the loop.
        VFormObject form(nullptr, record, 1);
        VIObj o;
        Make(o, kClassPushButton);
        o.formObject = &form;
        ScriptedMouse mouse(c.steps);
        look_.log.clear();
        EXPECT_EQ(look_.TrackObject(o, TbPoint { 20, 20 }), c.result);
        EXPECT_EQ(o.partB, c.partB);
        EXPECT_EQ(mouse.Polls(), c.polls);
        if (c.partB == 2) {
            EXPECT_EQ(look_.log.back(), "button 1/0") << "a long click leaves the button pressed";
        }
    }
    TbHandleDispose(record);
}

TEST_F(ControlTrackers, AButtonGridTakesTheCellUnderTheRelease)
{
    VIObj o;
    o.SetBounds(TbRect { 0, 0, 40, 60 }); // 3 columns of 20, 2 rows of 20
    o.Record().drawingClass = kClassButtonGrid;
    o.SetTitle(PStr("3;2"));
    o.Record().value = 0;
    {
        // The title gives columns, then rows, and cells count from 1 along each row. The release
        // at h 50, v 30 is in the third column of the second row: 3 + 3 = 6. Step { 30, 10 } stays
        // in cell 2 and draws nothing.
        ScriptedMouse mouse({ { 30, 10 }, { 50, 30 }, { 50, 30, false } });
        look_.log.clear();
        EXPECT_TRUE(look_.TrackObject(o, TbPoint { 10, 30 })) << "pressed on cell 2";
        EXPECT_EQ(o.Record().value, 6);
        EXPECT_EQ(o.Record().partCode, 1) << "a change";
        // The old value is drawn released first even when it is 0, which is no cell of the grid.
        EXPECT_EQ(look_.log, (Log { "cell 0 released", "cell 2 pressed", "cell 2 released", "cell 6 pressed" }));
    }
    {
        // Left and released outside: the cell pressed before comes back.
        o.Record().value = 6;
        ScriptedMouse away({ { 10, 10 }, { 200, 100 }, { 200, 100, false } });
        look_.log.clear();
        EXPECT_FALSE(look_.TrackObject(o, TbPoint { 10, 10 }));
        EXPECT_EQ(o.Record().value, 6);
        EXPECT_EQ(o.Record().partCode, 0);
        EXPECT_EQ(look_.log, (Log { "cell 6 released", "cell 1 pressed", "cell 1 released", "cell 6 pressed" }));
    }

    // Counts below 1 are no grid: nothing pressed, the value unchanged.
    for (const char* title : { "0;2", "3;0", "-1;2", "x;y", "" }) {
        VIObj g;
        g.SetBounds(TbRect { 0, 0, 40, 60 });
        g.Record().drawingClass = kClassButtonGrid;
        g.SetTitle(PStr(title));
        g.Record().value = 4;
        ScriptedMouse none({ { 50, 30 }, { 50, 30, false } });
        // The answer is true although nothing changed, unlike a release outside a valid grid; only
        // partCode 0 tells the caller that there is no new value.
        EXPECT_TRUE(look_.TrackObject(g, TbPoint { 10, 10 })) << title;
        EXPECT_EQ(g.Record().value, 4) << title;
        EXPECT_EQ(g.Record().partCode, 0) << title;
    }
}

TEST_F(ControlTrackers, ATabControlIsDoneWithThePress)
{
    VIObj o;
    Make(o, kClassTabControl);
    ScriptedMouse mouse({ { 40, 20 }, { 40, 20, false } });
    look_.log.clear();
    EXPECT_TRUE(look_.TrackObject(o, TbPoint { 20, 30 }));
    EXPECT_EQ(look_.log, Log { "tab 30" });
    EXPECT_EQ(mouse.Polls(), 0u) << "the press alone selects the tab";
}

TEST_F(ControlTrackers, ABooleanIsTrackedAsTheRadioButtonUnderThePress)
{
    // "Yes;No": the first button is the width of "Yes" plus 40 from the left.
    VIObj o;
    o.SetBounds(TbRect { 10, 10, 30, 200 });
    o.Record().drawingClass = kClassBoolean;
    o.Record().flags = kVIEnabled;
    o.SetTitle(PStr("Yes;No"));
    port_->MakeCurrent();
    const int16_t split = int16_t(10 + TbTextMeasurePascal(PStr("Yes")) + 40);
    o.Record().value = 0;
    {
        ScriptedMouse onSecond({ { int16_t(split + 5), 20, false } });
        look_.log.clear();
        // The press is 5 pixels to the right of the split, so it falls on the second button.
        EXPECT_TRUE(look_.TrackObject(o, TbPoint { 20, int16_t(split + 5) }));
    }
    EXPECT_EQ(o.Record().drawingClass, kClassBoolean) << "given back its class";
    EXPECT_EQ(o.Record().rect.right, 200) << "and its bounds";
    EXPECT_EQ(formtest::P(o.Record().title), "Yes;No") << "and its title";
    // This stops the test before the indexing below could run past a log that is too short.
    ASSERT_GE(look_.log.size(), 3u);
    EXPECT_EQ(look_.log[0], "radio 0/0") << "the first button drawn released as it stands";
    EXPECT_EQ(look_.log[1], "radio 1/0") << "the second pressed";
    EXPECT_EQ(o.Record().value, 1);

    // A title without ";" is tracked as a check box.
    VIObj c;
    c.SetBounds(TbRect { 10, 10, 30, 200 });
    c.Record().drawingClass = kClassBoolean;
    c.Record().flags = kVIEnabled;
    c.SetTitle(PStr("Single"));
    ScriptedMouse once({ { 20, 20, false } });
    look_.log.clear();
    EXPECT_TRUE(look_.TrackObject(c, TbPoint { 20, 20 }));
    // Without a second button there is no released draw beforehand, so the pressed check box comes
    // first in the log.
    EXPECT_EQ(look_.log.front(), "check 1/0");
    EXPECT_EQ(c.Record().value, 1);
    EXPECT_EQ(c.Record().drawingClass, kClassBoolean);
}

} // namespace
