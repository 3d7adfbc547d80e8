// The plug-in area object in an entry form, over an in-process plug-in: the entry's
// load initialises the area (its events in order) and its close ends it; clicks of a
// non-focusable area run the object's click event whatever the area answers, a
// focusable one runs the event code it leaves; a deselect answered 103 refuses the
// validation; keys reach the area with bit 31 on a character; an unchanged
// activation sends nothing unless forced.
#include "tests/forms/entry/EntryFixture.h"
#include "tests/forms/fixtures/FakeAreaPlugin.h"

#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormObject_Plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace entrytest;
using namespace areatest;

// The log method registered under this number writes "c" at each run, so a test counts the area's
// method runs by the letters in Log().
constexpr int16_t kAreaMethod = 61;

class PluginAreaObject : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        StartPluginAreas();
        RegisterPluginAreaClass();
        AddLogMethod(kAreaMethod, "c");
    }
    void TearDown() override
    {
        // The contexts go first, while plug-in areas are still running, because the area objects
        // belong to them. The rest undoes SetUp in reverse order.
        contexts_.clear();
        StopPluginAreas();
        EntryFixture::TearDown();
    }
    // A form of a field and the area (its method enabled for `events`), loaded for entry.
    saisierec& Loaded(uint64_t events)
    {
        // The events are captured by value, so the form builder does not depend on this call's
        // parameter still being alive when it runs.
        AddForm(4, [events] {
            Handle form = MakeForm({ {},
                                     { { .kind = 1, .name = "x" },
                                       { .kind = 9, .name = "area", .method = kAreaMethod, .events = events,
                                         .subtype = kCtlExternalArea, .rect = { 40, 10, 100, 200 },
                                         .variable = "vArea" } } },
                                   0);
            // The title is a length-prefixed string written straight into the object's record.
            // Octal 011 is 9, the length of "Fake area"; sizeof gives 11 with the closing zero, so
            // 10 bytes are copied. An octal escape ends after three digits, so the F stays a
            // letter.
            Handle h = FindObjectByName(form, PString("area").s);
            const uint8_t title[] = "\011Fake area";
            std::memcpy(*h + formrec::kActiveControl.text, title, sizeof title - 1);
            return form;
        });
        saisierec& context = Show(4);
        Dispatch(context, KindEvent(kEntryLoad));
        // Whatever the load logged is dropped, so a test sees only the runs it causes itself.
        ClearLog();
        return context;
    }
    static VFormObject_Plugin* Area(saisierec& context)
    {
        // Gives null when the object named "area" is not a plug-in area, so callers assert on the
        // result before using it.
        return dynamic_cast<VFormObject_Plugin*>(Named(context, "area"));
    }
    FakePlugin plugin;
};

TEST_F(PluginAreaObject, TheEntrysLoadInitialisesTheAreaAndItsCloseEndsIt)
{
    // The plug-in has to be registered before Loaded, because the load itself already sends the
    // area its first events.
    ScopedFakePlugin registered(plugin);
    plugin.answer = [](SqAreaEvent& e, int32_t&) {
        if (e.what == kSqAreaCanFocus)
            e.message = 101;
    };
    saisierec& context = Loaded(0);
    VFormObject_Plugin* area = Area(context);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->Initialised());
    const std::vector<int16_t> init { kSqAreaDescribe, kSqAreaInit, kSqAreaCanFocus };
    const std::vector<int16_t> whats = plugin.Whats();
    // Only the first three events are fixed, more may follow. The size is asserted first because
    // begin() + 3 would be invalid on a shorter list.
    ASSERT_GE(whats.size(), init.size());
    EXPECT_EQ(std::vector<int16_t>(whats.begin(), whats.begin() + 3), init);
    EXPECT_EQ(int32_t(plugin.calls[1].event.modifiers), 1) << "an entry that takes the focus";
    EXPECT_EQ(int32_t(plugin.calls[1].event.when), 1) << "the page";
    EXPECT_TRUE(area->CanTabInto(1)) << "101 to event 20 makes it focusable";
    EXPECT_FALSE(area->CanTabInto(2)) << "but no tab stop";
    // Forgets the load's events, so that the last call examined below can only come from the
    // close.
    plugin.calls.clear();
    Dispatch(context, KindEvent(kEntryClose));
    EXPECT_FALSE(area->Initialised());
    ASSERT_FALSE(plugin.calls.empty());
    EXPECT_EQ(int32_t(plugin.calls.back().event.what), kSqAreaDeinit);
    EXPECT_EQ(int32_t(plugin.calls.back().event.message), 130);
}

TEST_F(PluginAreaObject, ClicksRunTheClickEventOfANonFocusableAreaAndTheLeftCodeOfAFocusableOne)
{
    ScopedFakePlugin registered(plugin);
    // The answer lambda holds these two by reference, so each case changes the plug-in's behaviour
    // by assignment alone.
    int32_t clickAnswer = 0;
    bool focusable = false;
    plugin.answer = [&](SqAreaEvent& e, int32_t&) {
        if (e.what == kSqAreaCanFocus && focusable)
            e.message = 101;
        if (e.what == kSqAreaClick) {
            e.message = clickAnswer;
            if (clickAnswer == 301)
                SetPluginAreaEventCode(4);
        }
    };
    struct Case {
        const char* what;
        bool focusable;
        int32_t answer;
        // The expected log after one click. The second case shows that a non-focusable area runs
        // its method once, not twice, even when the plug-in also answers 301 and leaves code 4.
        const char* log;
    } const cases[] = {
        { "not focusable, no answer", false, 0, "c" },
        { "not focusable, 301", false, 301, "c" },
        { "focusable, no answer", true, 0, "" },
        { "focusable, 301 with the code 4 left", true, 301, "c" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Loaded, since the plug-in is asked whether it can take the focus during the
        // load.
        focusable = c.focusable;
        clickAnswer = c.answer;
        // The method is enabled for event 4 only, the same code the plug-in leaves with its 301
        // answer.
        saisierec& context = Loaded(Events({ 4 }));
        VFormObject_Plugin* area = Area(context);
        ASSERT_NE(area, nullptr);
        TbEventRecord down {};
        down.what = kEventMouseDown;
        // 50 is the vertical place, as the whereV check shows. The point lies inside the area's
        // rectangle: 50 between 40 and 100, 20 between 10 and 200.
        const TbPoint at { 50, 20 };
        EXPECT_TRUE(area->MouseDownAt(down, at));
        EXPECT_EQ(Log(), c.log);
        if (c.focusable) {
            EXPECT_EQ(PluginAreaEventCode(), 19) << "the code left is used once";
        }
        // Only the focusable cases check that the code is back at 19, so it is reset here to keep
        // a code 4 from reaching the next case.
        SetPluginAreaEventCode(19);
        EXPECT_EQ(int32_t(plugin.calls.back().event.whereV), 50) << "the click at its place in the window";
        contexts_.clear();
    }
}

TEST_F(PluginAreaObject, ADeselectAnswered103RefusesTheValidation)
{
    ScopedFakePlugin registered(plugin);
    int32_t deselectAnswer = 0;
    plugin.answer = [&](SqAreaEvent& e, int32_t&) {
        if (e.what == kSqAreaDeselect)
            e.message = deselectAnswer;
    };
    struct Case {
        int32_t answer;
        int16_t flag; // 0 keeps the focus
        bool valid;
        std::vector<int16_t> events;
        // True only in the last case: flag 1 selects the area again after the deselect, so a
        // second validation has something to deselect.
        bool selectedAfter; // a next validation asks the area again
    } const cases[] = {
        { 103, 0, false, { kSqAreaDeselect }, false },
        { 0, 0, true, { kSqAreaDeselect, kSqAreaDeactivate }, false },
        { 0, 1, true, { kSqAreaDeselect, kSqAreaSelect }, true },
    };
    for (const Case& c : cases) {
        deselectAnswer = c.answer;
        saisierec& context = Loaded(0);
        VFormObject_Plugin* area = Area(context);
        ASSERT_NE(area, nullptr);
        // Puts the area in its selected state; the events this sends are cleared, so the list
        // compared next holds only what Validate sent.
        area->BeginEntry(0);
        plugin.calls.clear();
        EXPECT_EQ(area->Validate(c.flag), c.valid) << c.answer;
        EXPECT_EQ(plugin.Whats(), c.events) << c.answer;
        plugin.calls.clear();
        // Passes even in the 103 case, where the plug-in would still refuse: the area is already
        // deselected, so it is not asked again.
        EXPECT_TRUE(area->Validate(c.flag)) << c.answer;
        EXPECT_EQ(plugin.calls.empty(), !c.selectedAfter) << "a deselected area validates at once";
        contexts_.clear();
    }
}

TEST_F(PluginAreaObject, ACharacterReachesTheAreaWithBit31AndItsAnswerIsTheResult)
{
    ScopedFakePlugin registered(plugin);
    plugin.answer = [](SqAreaEvent& e, int32_t&) {
        if (e.what == kEventKeyDown)
            e.message = 112;
    };
    saisierec& context = Loaded(0);
    VFormObject_Plugin* area = Area(context);
    ASSERT_NE(area, nullptr);
    struct Case {
        uint32_t message;
        // 'a' is 0x61, and with bit 31 set it becomes 0x80000061. The other two messages must
        // arrive unchanged.
        uint32_t seen;
    } const cases[] = { { 'a', 0x80000061u }, { 0x255, 0x255 }, { 0x1234, 0x1234 } };
    for (const Case& c : cases) {
        plugin.calls.clear();
        TbEventRecord key {};
        key.what = kEventKeyDown;
        key.message = c.message;
        EXPECT_EQ(area->KeyPress(key), 112) << "the area keeps the key";
        ASSERT_EQ(plugin.calls.size(), 1u);
        // The recorded message is the one the area received, not the 112 that the answer wrote
        // over it.
        EXPECT_EQ(uint32_t(plugin.calls[0].event.message), c.seen);
    }
}

TEST_F(PluginAreaObject, AnActivationThatChangesNothingSendsNothingUnlessForced)
{
    ScopedFakePlugin registered(plugin);
    saisierec& context = Loaded(0);
    VFormObject_Plugin* area = Area(context);
    ASSERT_NE(area, nullptr);
    // Activate tells the plug-in only about the current object, so the area is made current before
    // the steps.
    context.SetCurrentObjectRecord(area->Record());
    struct Step {
        bool active, forced;
        std::vector<int16_t> events;
    } const steps[] = {
        { false, false, {} },               // already not selected
        { true, false, { kSqAreaSelect } },
        { true, false, {} },
        { true, true, {} },                 // forced, but the filter holds a second select
        { false, false, { kSqAreaDeselect } },
    };
    // The steps share one area and depend on their order: each starts from the selection state the
    // previous one left.
    for (const Step& s : steps) {
        plugin.calls.clear();
        area->Activate(s.active, s.forced);
        EXPECT_EQ(plugin.Whats(), s.events) << s.active << s.forced;
    }
    // An area that is not the current object is not told.
    context.SetCurrentObjectRecord(nullptr);
    plugin.calls.clear();
    // The last step left the area deselected, so this would be a real change and is forced as
    // well; only the missing current object keeps it silent.
    area->Activate(true, true);
    EXPECT_TRUE(plugin.calls.empty());
}

} // namespace
