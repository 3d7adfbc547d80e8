// Frame objects: the script context an event claims, which sub-objects' methods run
// before the object's own, the idle pass, a nested event, the sub-object as the method's
// object, and the ids that name sub-objects in a record.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/runtime/VFormFrame.h"
#include "language/commands/VariableCommands.h"
#include "toolbox/IdTable.h"
#include "framework/windows/VFrame.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace formtest;

// Raises events on a frame object and reads from vLog which methods ran. The fixture's object has
// method 40, which logs "o" on event 4; its sub-objects log "a" on event 4 and "b" on event 31. A
// script context set on the frame waits there until RunFrameEvent claims it, so it has to be set
// before the event is raised. TestFrame can raise a second event in the middle of the first, and
// NotingView records what a frame passes on to a hosted view. Tests that need other events or
// bounds build their own record and frame.
constexpr int16_t kRunPointer = 394, kCurrentObjectPointer = 308;

// The frame event of a test can raise one more inside itself.
class TestFrame : public VFormFrame {
public:
    using VFormFrame::VFormFrame;
    // Called at most once for each time it is set.
    std::function<void()> during;

protected:
    int32_t RunObjectEvent(int16_t event) override
    {
        if (during) {
            // Taken out and cleared before the call, because the event raised inside comes back
            // through this same method and would otherwise start the hook again without end.
            auto once = std::move(during);
            during = nullptr;
            once();
        }
        return VFormFrame::RunObjectEvent(event);
    }
};

class FormFrame : public FormFixture {
protected:
    void SetUp() override
    {
        // Runs first because AddLogMethod stores into the fixture's resources and the services
        // must be in place.
        FormFixture::SetUp();
        record = MakeObject(ObjectDesc { 9, "frame", 40, Events({ 4 }) });
        AddLogMethod(40, "o");
        AddLogMethod(41, "a");
        AddLogMethod(42, "b");
        frame = std::make_unique<TestFrame>(nullptr, record, 1);
        // The two masks are the low and high 32 event bits. Sub-object "a" comes before "b", and
        // both belong to the frame from here on.
        frame->AddSubObject(new VSubObjectScriptRef(PString("a"), 41, 1u << 4, 0, nullptr));
        frame->AddSubObject(new VSubObjectScriptRef(PString("b"), 42, 1u << 31, 0, nullptr));
    }
    void TearDown() override
    {
        // The frame works on the record, so it has to go before the record is disposed of.
        frame.reset();
        TbHandleDispose(record);
        FormFixture::TearDown();
    }
    Handle record = nullptr;
    std::unique_ptr<TestFrame> frame;
};

TEST_F(FormFrame, TheContextOfAnEventSaysWhichSubObjectsRunBeforeTheObject)
{
    // Also the event code of an idle pass in the last two cases; as a context event it means that
    // none is set.
    constexpr uint8_t kNone = 255;
    struct Case {
        const char* what;
        uint8_t event;
        uint8_t contextEvent; // kNone: no context
        uint8_t scope;
        int16_t number;
        const char* log;
    } cases[] = {
        { "no context: every sub-object that enables the event", 4, kNone, 0, 0, "ao" },
        { "a sub-object's event alone", 31, kNone, 0, 0, "b" },
        { "scope 1 runs the numbered one", 4, 4, 1, 41, "ao" },
        { "scope 1 with another's number", 4, 4, 1, 42, "o" },
        { "scope 2 runs none", 31, 31, 2, 41, "" },
        { "a double click runs as the click a sub-object enables", 13, 13, 0, 0, "ao" },
        { "the context's event replaces the caller's", 4, 31, 0, 0, "b" },
        { "an idle pass runs nothing", 255, kNone, 0, 0, "" },
        { "unless a context carries its own event", 255, 4, 0, 0, "ao" },
    };
    // A case logs what the event that finally counts enables. With event 4 and a context for 31
    // the event becomes 31: "b" enables it, the object does not, and the log is "b". With scope 1
    // and number 42 on event 4, "b" is picked but does not enable 4, so the object's "o" is left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        if (c.contextEvent != kNone)
            frame->SetScriptContext(new VFrameScriptContext(c.contextEvent, nullptr, c.scope, c.number));
        frame->RunFrameEvent(c.event);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(frame->GetScriptContext(), nullptr) << "a claimed context goes with its event";
        EXPECT_EQ(frame->RunningSerial(), 0);
    }
    // Starts at a value that is not 0, so the check below shows that a failed lookup still writes
    // its result.
    int32_t result = -1;
    EXPECT_FALSE(frame->FindScriptRefValue(99, &result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(frame->FindScriptRefValue(41, &result));
}

TEST_F(FormFrame, AnEventRaisedInsideAnotherRunsWithoutTheOthersContextOrSubObjects)
{
    ClearLog();
    // The outer event has claimed its context by the time the hook runs. The inner event logs "o"
    // alone, then the outer one adds "ao", which gives "oao".
    frame->during = [&] { frame->RunFrameEvent(4); };
    frame->SetScriptContext(new VFrameScriptContext(4, nullptr, 0, 0));
    frame->RunFrameEvent(4);
    EXPECT_EQ(Log(), "oao") << "the inner event ran the object's method alone, then the outer one ran";
    EXPECT_EQ(frame->GetScriptContext(), nullptr);
}

// Getting and losing the focus run the object's own method only, not its sub-objects'.
TEST_F(FormFrame, TheFocusEventsRunTheObjectsOwnMethodAlone)
{
    Handle focus = MakeObject(ObjectDesc { 9, "focus", 40, Events({ 14, 15 }) });
    {
        // The inner block destroys the frame before its record is disposed of.
        TestFrame f(nullptr, focus, 1);
        // The sub-object enables both focus events, so its missing "a" in the first checks comes
        // from how they are raised, not from its mask.
        f.AddSubObject(new VSubObjectScriptRef(PString("a"), 41, (1u << 14) | (1u << 15), 0, nullptr));
        ClearLog();
        f.BeginEntry(0);
        EXPECT_EQ(Log(), "o");
        f.EndEntry(true);
        EXPECT_EQ(Log(), "oo");
        f.EndEntry(false);
        EXPECT_EQ(Log(), "oo") << "no event asked for";
        // Adds "ao" to the "oo" already there.
        f.RunFrameEvent(15);
        EXPECT_EQ(Log(), "ooao") << "the same event raised by the view runs the sub-object too";
    }
    TbHandleDispose(focus);
}

TEST_F(FormFrame, ASubObjectsMethodSeesItsValueAsItsObject)
{
    // RESOLVE POINTER(Current object pointer;vSelfName;vSelfTable;vSelfField)
    MethodCodeBuilder method;
    TokenLineBuilder line;
    // The three variables receive the parts of the pointer that the current object resolves to at
    // the moment the method runs.
    line.Command(kRunPointer).Kind(kTokOpenParen).Command(kCurrentObjectPointer).Kind(kTokSeparator)
        .Named(kTokProcessVariable, "vSelfName").Kind(kTokSeparator).Named(kTokProcessVariable, "vSelfTable")
        .Kind(kTokSeparator).Named(kTokProcessVariable, "vSelfField").Kind(kTokCloseParen);
    method.AddLine(line);
    AddMethod(43, method.Take(true));
    // Needed before the event, since the method calls commands that this installs.
    InstallVariableCommands();
    // Drops "a" and "b", leaving method 43 as the one sub-object method that event 4 can run.
    frame->ClearSubObjects();
    // The pointer is handed to the sub-object, and the test does not free it.
    VPointer* column = NewVariablePointer(PString("aColumn"), 1);
    frame->AddSubObject(new VSubObjectScriptRef(PString("c"), 43, 1u << 4, 0, column));
    frame->RunFrameEvent(4);
    const LanguageValueRecord name = Var(kScopeProcess, "vSelfName");
    // Either text type is accepted; another type yields "?" and fails with a readable message.
    EXPECT_EQ(name.type == kLvText || name.type == kLvAlpha ? interptest::TextOf(name) : std::string("?"), "aColumn");
    EXPECT_EQ(CurrentLanguageProcess().objectPointer[0], 0) << "the object pointer comes back after the method";
}

TEST_F(FormFrame, ASubObjectHasAnIdUntilItGoes)
{
    auto* sub = new VSubObjectScriptRef(PString("d"), 44, 0, 0, nullptr);
    // Read before the delete, because the lookup afterwards must work from the number alone.
    const uint32_t id = sub->Id();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(TbIdTable::KindOf(id), kSubObjectIdKind);
    EXPECT_EQ(VSubObjectScriptRef::FromId(id), sub);
    delete sub;
    EXPECT_EQ(VSubObjectScriptRef::FromId(id), nullptr);
    int16_t out = 0;
    // All 64 event bits are set, so the refusal of code 64 comes from the range and not from a
    // clear bit.
    VSubObjectScriptRef high(PString("e"), 45, ~0u, ~0u, nullptr);
    EXPECT_FALSE(high.IsEventEnabled(64, &out)) << "codes of 64 and above never";
    EXPECT_TRUE(high.IsEventEnabled(63, &out));
}

// A framework view that notes what the frame object hands it.
class NotingView : public VFrame {
public:
    // Its 50 by 30 size equals that of the object that hosts it below.
    NotingView() : VFrame(nullptr, VRect(0, 0, 50, 30)) { SetFocusable(true); }
    bool MouseDown(VClic& click) override
    {
        // Records the coordinates as received, which shows whether the frame has already converted
        // them.
        notes += "down " + std::to_string(click.x) + "," + std::to_string(click.y) + ";";
        return true;
    }
    int32_t KeyDown(const TbEventRecord& event) override
    {
        // The low byte of the message is the character, 107 for 'k'.
        notes += "key " + std::to_string(event.message & 0xFF) + ";";
        return 0;
    }
    void Idle(int32_t) override { notes += "idle;"; }
    void MouseLeft() override { notes += "left;"; }
    std::string notes;
};

// With a hosted view the object hands the mouse and keys to it in the view's own
// coordinates (the object's top left corner its origin), hit tests only while it is
// shown, and each of the view's mouse notes runs its frame event.
TEST_F(FormFrame, AHostedViewTakesTheMouseAndKeysInItsOwnCoordinates)
{
    // Top 20, left 30, bottom 50, right 80. Method 40 is enabled for events 35, 36 and 37.
    Handle h = MakeObject(ObjectDesc { 9, "viewed", 40, Events({ 35, 36, 37 }), 0, TbRect { 20, 30, 50, 80 } });
    {
        TestFrame f(nullptr, h, 1);
        EXPECT_FALSE(f.WantsPainter()) << "without a view the plain object's";
        // Not deleted here: the frame has it from the next line on.
        auto* view = new NotingView;
        f.SetHostedView(view);
        EXPECT_TRUE(f.WantsPainter());
        TbEventRecord down {};
        down.what = kEventMouseDown;
        // The point is given as vertical 25, horizontal 40. Less the object's top 20 and left 30
        // that is x 10, y 5, the "down 10,5" expected below; the result is the view's own true.
        EXPECT_TRUE(f.MouseDownAt(down, TbPoint { 25, 40 }));
        TbEventRecord key {};
        key.what = kEventKeyDown;
        key.message = 'k';
        EXPECT_EQ(f.KeyPress(key), 0);
        ClearLog();
        f.Idle();
        EXPECT_EQ(Log(), "") << "an idle pass runs nothing without a waiting context";
        // The view gets its note and the object's method runs for event 36, so both the notes and
        // vLog change.
        f.MouseLeave();
        EXPECT_EQ(Log(), "o") << "36 of the object";
        EXPECT_EQ(view->notes, "down 10,5;key 107;idle;left;");
        EXPECT_TRUE(f.HitTest(TbPoint { 25, 40 }, -1));
        EXPECT_TRUE(f.IsSelectable());
        // The point and the object stay the same, so the refusals that follow come from the view's
        // visibility alone.
        view->SetShown(false);
        EXPECT_FALSE(f.HitTest(TbPoint { 25, 40 }, -1)) << "a hidden view takes no click";
        EXPECT_FALSE(f.IsSelectable());
        EXPECT_FALSE(f.CanTabInto(1)) << "no entry context takes the focus";
    }
    TbHandleDispose(h);
}

} // namespace
