// The record-entry context's own state, event enabling and the kind tests, the native
// controls of plug-in areas by page and the pending splitter moves.
#include "tests/forms/entry/EntryFixture.h"

#include "forms/entry/EntryCommands.h"
#include "forms/entry/EntryProcess.h"
#include "forms/runtime/VFormObjectRef.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Controls.h"

#include <gtest/gtest.h>

namespace {

using namespace entrytest;

class EntryContextTest : public EntryFixture {};

TEST_F(EntryContextTest, TheTimerDelayGivenToTheScheduler)
{
    saisierec context(nullptr, true, fTable);
    const std::pair<int32_t, int32_t> cases[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 7, 5 }, { 600, 5 } };
    for (auto [period, delay] : cases) {
        context.timerPeriod_ = period;
        EXPECT_EQ(context.TimerDelay(), delay) << period;
    }
}

TEST_F(EntryContextTest, ADialogContextAnswersItsHandleAndAFormContextNone)
{
    int dialog = 0;
    saisierec forDialog(static_cast<void*>(&dialog), true);
    saisierec overForm(nullptr, true, fTable);
    EXPECT_EQ(forDialog.GetDialog(), &dialog);
    EXPECT_EQ(overForm.GetDialog(), nullptr);
    EXPECT_EQ(overForm.entryTable_, 1);
    // Without any table in the structure the context still starts with table 1.
    TableEntries().clear();
    saisierec bare(Handle(nullptr), true);
    EXPECT_EQ(bare.Table(), nullptr);
    EXPECT_EQ(bare.entryTable_, 1);
    EXPECT_EQ(bare.pendingPage_, -1);
    EXPECT_EQ(bare.page_, 1);
    EXPECT_EQ(bare.alive_, 1);
    EXPECT_EQ(bare.refreshMenusBeforeEvent_, 1);
}

TEST_F(EntryContextTest, AnObjectToFocusIsHeldOnceAndTheFormerOneReleased)
{
    auto* first = new VFormObjectRef(reinterpret_cast<ConstStringPtr>("\001a"), false);
    auto* second = new VFormObjectRef(reinterpret_cast<ConstStringPtr>("\001b"), false);
    const int32_t base = first->Retain() - 1;
    first->Release();
    {
        saisierec context(nullptr, true, fTable);
        context.SetObjectToFocus(first);
        EXPECT_EQ(first->Retain() - 1, base + 1);
        first->Release();
        context.SetObjectToFocus(second, 4);
        EXPECT_EQ(first->Retain() - 1, base) << "the first reference is released when a second is set";
        first->Release();
        EXPECT_EQ(context.elementToFocus_, 4);
        EXPECT_EQ(context.elementGiven_, 1);
        context.SetObjectToFocus(second);
        EXPECT_EQ(context.elementToFocus_, -1);
        EXPECT_EQ(context.elementGiven_, 0);
        EXPECT_EQ(second->Retain() - 1, base + 1) << "setting the same reference again holds it once";
        second->Release();
    }
    EXPECT_EQ(second->Retain() - 1, base) << "the context lets go of its reference when it goes";
    second->Release();
    first->Release();
    second->Release();
}

TEST_F(EntryContextTest, EventEnablingOfFormsAndObjects)
{
    AddForm(1, [] {
        return MakeForm({ {},
                          { { .kind = 1, .name = "silent" },
                            { .kind = 1, .name = "listening", .method = 40, .events = Events({ 4, 20 }) },
                            { .kind = 9, .name = "area", .subtype = 10 },
                            { .kind = 9, .name = "bevel", .subtype = 19 } } },
                        Events({ 4 }));
    });
    AddLogMethod(40, "x");
    saisierec& context = Show(1, 0, false);
    Handle form = context.Form();
    Handle silent = Named(context, "silent")->Record();
    Handle listening = Named(context, "listening")->Record();
    struct Case {
        const char* name;
        Handle record;
        int code;
        bool enabled;
        int reported;
    };
    const Case cases[] = {
        { "form with 4 but not 13: 13 answers for 4", form, 13, true, 4 },
        { "form: 4", form, 4, true, 4 },
        { "form: 20 not set", form, 20, false, 20 },
        { "form: 0 always", form, 0, true, 0 },
        { "form: 2 always", form, 2, true, 2 },
        { "form: past the set", form, 64, false, 64 },
        { "form: far past the set", form, 200, false, 200 },
        { "object without a method: 0", silent, 0, true, 0 },
        { "object without a method: 2", silent, 2, true, 2 },
        { "object without a method: 4", silent, 4, false, 4 },
        { "object: 20", listening, 20, true, 20 },
        { "object with 4 but not 13: 13 answers for 4", listening, 13, true, 4 },
        { "object: 64", listening, 64, false, 64 },
        { "no record", nullptr, 4, false, 4 },
        { "no record: 0", nullptr, 0, true, 0 },
    };
    for (const Case& c : cases) {
        uint8_t reported = 0xEE;
        EXPECT_EQ(IsEventEnabled(c.record, uint8_t(c.code), &reported), c.enabled) << c.name;
        EXPECT_EQ(reported, c.reported) << c.name;
    }
    // A form without 4 and 13: 13 is off and still reported as 4.
    formrec::SetEvents(form, formrec::kFormEventsOffset, Events({ 20 }));
    uint8_t reported = 0;
    EXPECT_FALSE(IsEventEnabled(form, 13, &reported));
    EXPECT_EQ(reported, 4);
    EXPECT_TRUE(IsEventEnabled(form, 20, nullptr));

    EXPECT_FALSE(IsFormEventEnabled(nullptr, 4));
    EXPECT_TRUE(IsFormEventEnabled(nullptr, 2));
    EXPECT_TRUE(IsFormEventEnabled(silent, 44)) << "a record that is not a form's answers true";
    EXPECT_FALSE(IsFormEventEnabled(form, 13));

    EXPECT_TRUE(IsPluginAreaObject(Named(context, "area")->Record()));
    EXPECT_FALSE(IsPluginAreaObject(Named(context, "bevel")->Record()));
    EXPECT_FALSE(IsPluginAreaObject(silent));
    EXPECT_FALSE(IsPluginAreaObject(nullptr));
    EXPECT_TRUE(IsBevelButtonObject(Named(context, "bevel")->Record()));
    EXPECT_FALSE(IsBevelButtonObject(Named(context, "area")->Record()));
    EXPECT_FALSE(IsBevelButtonObject(nullptr));
}

TEST_F(EntryContextTest, APageChangeShowsOnlyThatPagesControls)
{
    saisierec context(nullptr, true, fTable);
    EXPECT_FALSE(HasExternalControl(context, nullptr));
    ShowExternalControlsOfPage(context, 1); // no array: nothing
    TbControl* page1 = TbControlNew(nullptr, TbRect { 0, 0, 10, 10 }, nullptr, true, 0, 0, 1, 0, 0);
    TbControl* page2 = TbControlNew(nullptr, TbRect { 0, 0, 10, 10 }, nullptr, true, 0, 0, 1, 0, 0);
    TbControl* page3 = TbControlNew(nullptr, TbRect { 0, 0, 10, 10 }, nullptr, true, 0, 0, 1, 0, 0);
    TbControl* ownHidden = TbControlNew(nullptr, TbRect { 0, 0, 10, 10 }, nullptr, false, 0, 0, 1, 0, 0);
    ASSERT_NE(AddExternalControl(context, page1, 1), nullptr);
    AddExternalControl(context, page2, 2);
    AddExternalControl(context, page3, 3);
    AddExternalControl(context, ownHidden, 2);
    EXPECT_TRUE(HasExternalControl(context, page3));
    EXPECT_FALSE(HasExternalControl(context, nullptr));

    ShowExternalControlsOfPage(context, 1);
    EXPECT_TRUE(page1->visible);
    EXPECT_FALSE(page2->visible);
    EXPECT_FALSE(page3->visible);
    ShowExternalControlsOfPage(context, 2);
    EXPECT_FALSE(page1->visible);
    EXPECT_TRUE(page2->visible) << "a control the array hid is shown again on its page";
    EXPECT_FALSE(page3->visible);
    EXPECT_FALSE(ownHidden->visible) << "a control hidden by its plug-in stays hidden on every page";
    ShowExternalControlsOfPage(context, 3);
    EXPECT_TRUE(page3->visible);
    EXPECT_FALSE(ownHidden->visible);

    DisposeExternalControls(context);
    EXPECT_EQ(context.externalControls_, nullptr);
    EXPECT_FALSE(HasExternalControl(context, page1));
    for (TbControl* c : { page1, page2, page3, ownHidden })
        TbControlDispose(c);
}

// 306: the named object becomes the current one of the form being entered (the outside
// call's event applies the focus); an empty name or no form changes nothing.
TEST_F(EntryContextTest, APluginMakesAnObjectOfTheFormBeingEnteredTheOneToFocus)
{
    AddForm(1, [] {
        return MakeForm({ {}, { { .kind = 1, .name = "first" }, { .kind = 1, .name = "second" } } }, 0);
    });
    saisierec& context = Show(1, 0, false);
    RegisterEntryCommands();
    EntryProcessGlobals& process = CurrentEntryProcess();
    saisierec* const before = process.currentEntryContext;
    struct Case {
        const char* name;
        int16_t error;
        const char* focused; // the current entry object after the call; empty: none
    };
    for (const Case& c : { Case { "", -50, "" }, Case { "second", 0, "second" } }) {
        SCOPED_TRACE(c.name);
        process.currentEntryContext = &context;
        PluginParamBlock b;
        b.bytes[kPbText] = uint8_t(std::strlen(c.name));
        std::memcpy(b.bytes + kPbText + 1, c.name, std::strlen(c.name));
        EXPECT_EQ(c.error, GatewayDispatch(kApiGotoFormObject, b));
        uint8_t name[32] = { 0 };
        if (VFormObject* current = context.CurrentEntryObject())
            formrec::Name(current->Record(), formrec::kNameOffset, name);
        EXPECT_EQ(c.focused, std::string(reinterpret_cast<char*>(name + 1), name[0]));
    }
    process.currentEntryContext = nullptr;
    PluginParamBlock none;
    std::memcpy(none.bytes + kPbText, "\005first", 6);
    EXPECT_EQ(0, GatewayDispatch(kApiGotoFormObject, none)) << "no form being entered";
    process.currentEntryContext = before;
    UnregisterEntryCommands();
}

TEST_F(EntryContextTest, OnlyTheLastPendingMoveOfASplitterIsApplied)
{
    static std::vector<std::pair<Handle, int16_t>> sMoves;
    sMoves.clear();
    TheEventEnablingServices().SplitterMoveBy = [](Handle s, int16_t offset) { sMoves.push_back({ s, offset }); };
    saisierec context(nullptr, true, fTable);
    Handle a = TbHandleNewZeroed(8), b = TbHandleNewZeroed(8);
    SetPendingSplitterMove(context, a, 5);
    SetPendingSplitterMove(context, b, 0);
    SetPendingSplitterMove(context, a, -7);
    ApplyPendingSplitterMoves(context);
    ASSERT_EQ(sMoves.size(), 1u) << "a move of 0 is dropped, the earlier move of the same splitter replaced";
    EXPECT_EQ(sMoves[0].first, a);
    EXPECT_EQ(sMoves[0].second, -7);
    EXPECT_TRUE(context.pendingSplitterMoves_.empty());
    ApplyPendingSplitterMoves(context);
    EXPECT_EQ(sMoves.size(), 1u);
    TbHandleDispose(a);
    TbHandleDispose(b);
}

TEST_F(EntryContextTest, APluginAreaCallRefreshesTheContextOnlyWhenAsked)
{
    static int sRefreshes = 0;
    static Handle sCurrentDuringCall = nullptr;
    sRefreshes = 0;
    TheEntryHandlers().RefreshDisplay = [](saisierec&) { ++sRefreshes; };
    TheEventEnablingServices().CallPluginAreaEvent = [](Handle, int16_t mode) {
        sCurrentDuringCall = CurrentEntryProcess().currentAreaObject;
        EXPECT_EQ(CurrentEntryProcess().callingArea, 1);
        if (mode == 2)
            CurrentEntryProcess().refreshRequested = 1;
    };
    saisierec context(nullptr, true, fTable);
    Handle area = TbHandleNewZeroed(8), before = TbHandleNewZeroed(8);
    CurrentEntryProcess().currentAreaObject = before;
    EXPECT_EQ(CallPluginAreaEventRefreshing(&context, area, 1), before);
    EXPECT_EQ(sCurrentDuringCall, area);
    EXPECT_EQ(sRefreshes, 0);
    CallPluginAreaEventRefreshing(&context, area, 2);
    EXPECT_EQ(sRefreshes, 1);
    EXPECT_EQ(CurrentEntryProcess().refreshRequested, 0);
    CallPluginAreaEventRefreshing(nullptr, area, 2);
    EXPECT_EQ(sRefreshes, 1) << "without a context nothing is refreshed";
    EXPECT_EQ(CurrentEntryProcess().currentAreaObject, before);
    EXPECT_EQ(CurrentEntryProcess().callingArea, 0);
    TbHandleDispose(area);
    TbHandleDispose(before);
}

} // namespace
