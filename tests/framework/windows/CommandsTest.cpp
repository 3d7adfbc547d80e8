// Commands and their users: groups, edit commands, the 'XCOM' loader (shipped and
// damaged resources), and the controls' binding and tip timing on the test clock.
#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "framework/core/VFramework.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VScalars.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VMemResFile.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VControl.h"
#include "framework/windows/VCursor.h"
#include "host/Clock.h"
#include "host/InputState.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

VStr<255> Str(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

std::string Ansi(const VString& s)
{
    // 256 bytes hold the longest VStr<255> plus its terminating zero.
    char buffer[256];
    s.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

std::string Title(const VCommand* c)
{
    VStr<255> t;
    c->GetTitle(t);
    return Ansi(t);
}

// A window stand-in: its manager answers FindCommand, and it lets tips show.
class Root : public VView {
public:
    Root() : VView(nullptr, VRect(0, 0, 400, 300)) { }
    // A control asks its parent for the command by id, so a test creates the command here before
    // it constructs the control.
    VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
    // Each notification is recorded, the focus question included, so a test that compares the list
    // clears it first. Only the answer to the focus question depends on tipsAllowed; other codes
    // get true.
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        notified.push_back(code);
        (void)sender;
        (void)data;
        return code == kNotifyIsWindowFocused ? tipsAllowed : true;
    }
    VCommandMgr commands;
    std::vector<int32_t> notified;
    bool tipsAllowed = true;
};

} // namespace

TEST(Commands, AGroupLeaderAndItsMembersKeepOneAnotherInStep)
{
    VCommand leader(20, Str("Justification"), true);
    VCommand left(21, Str("Left")), center(22, Str("Center")), right(23, Str("Right"));
    for (VCommand* m : { &left, &center, &right }) {
        // Membership is two links, member to leader and leader to member, and the test makes both
        // by hand. The leader is declared first and so is destroyed after its members.
        m->SetLeader(&leader);
        leader.AddMember(m);
    }
    struct Case {
        int32_t leaderValue;
        int32_t left, center, right;
    };
    // The leader's long is the id of the member that is on: 22 gives center 1 and the others 0.
    // The mixed value puts 2 in each member, and 99, which is no member's id, turns all three off
    // while the leader keeps the 99.
    const Case cases[] = { { 22, 0, 1, 0 }, { 21, 1, 0, 0 }, { kCommandMixed, 2, 2, 2 }, { 99, 0, 0, 0 } };
    for (const Case& c : cases) {
        leader.SetLong(nullptr, c.leaderValue, true);
        EXPECT_EQ(c.leaderValue, leader.GetLong());
        EXPECT_EQ(c.left, left.GetLong()) << c.leaderValue;
        EXPECT_EQ(c.center, center.GetLong()) << c.leaderValue;
        EXPECT_EQ(c.right, right.GetLong()) << c.leaderValue;
    }
    // Selecting a member clears the others and makes the leader its id.
    leader.SetLong(nullptr, 21, true);
    // A member's value is normalised: 5 is stored as 1. The leader goes from 21 to 23, which also
    // turns left off.
    right.SetLong(nullptr, 5, true);
    EXPECT_EQ(1, right.GetLong());
    EXPECT_EQ(0, left.GetLong());
    EXPECT_EQ(0, center.GetLong());
    EXPECT_EQ(23, leader.GetLong());
    // The same long again changes nothing.
    const uint32_t changes = right.GetChangeCount();
    // right already holds 1 after the 5 above, so the call returns 0 and the change count stays
    // where it was.
    EXPECT_EQ(0, right.SetLong(nullptr, 1, true));
    EXPECT_EQ(changes, right.GetChangeCount());
}

TEST(Commands, ChoicesStringsAndClearing)
{
    VCommand c(5, Str("Size"));
    auto* sizes = new VArrayLong;
    for (int32_t v : { 9, 10, 12, 14 })
        sizes->AppendLong(v);
    c.SetChoices(sizes, false);
    // Choices are counted from 1, so 3 selects 12 out of 9, 10, 12, 14. FindChoice(nullptr) looks
    // for the command's own value, and 0 means not among the choices, as for 11.
    c.SelectChoice(nullptr, 3, true);
    EXPECT_EQ(12, c.GetLong());
    EXPECT_EQ(3, c.FindChoice(nullptr));
    VLong absent(11);
    EXPECT_EQ(0, c.FindChoice(&absent));
    c.ClearValue(nullptr, true);
    EXPECT_TRUE(c.IsValueNull());

    // The command held longs before and takes a string now. The result tells whether the value
    // changed: 1 for the first call, 0 for the same text again.
    EXPECT_EQ(1, c.SetString(nullptr, Str("Arial"), true));
    EXPECT_EQ(0, c.SetString(nullptr, Str("Arial"), true));
    VStr<255> text;
    c.GetValueText(text);
    EXPECT_EQ("Arial", Ansi(text));

    // CopyFrom replaces the id too, so the 0 given here becomes 5. The copy gets an array of its
    // own with the same four choices, as the differing pointers show.
    VCommand copy(0);
    copy.CopyFrom(c);
    EXPECT_EQ(5, copy.GetId());
    EXPECT_EQ("Size", Title(&copy));
    EXPECT_EQ(4, copy.GetChoices()->GetCount());
    EXPECT_NE(c.GetChoices(), copy.GetChoices());
}

TEST(Commands, ControlsAreToldOfChangesExceptTheSender)
{
    Root root;
    VCommand* bold = root.commands.NewCommand(12, Str("Bold"));
    ASSERT_NE(nullptr, bold);
    // An id names one command at most, and 0 is not a usable id; both are refused with null.
    EXPECT_EQ(nullptr, root.commands.NewCommand(12, Str("Again")));
    EXPECT_EQ(nullptr, root.commands.NewCommand(0, Str("None")));
    VControl first(&root, 12, VRect(0, 0, 20, 20));
    VControl second(&root, 12, VRect(30, 0, 20, 20));
    // The manager has no command 77, so this control stays unbound: it reports id 0, not 77, and
    // is not counted among the two controls of bold.
    VControl unbound(&root, 77, VRect(60, 0, 20, 20));
    EXPECT_EQ(12, first.GetCommandId());
    EXPECT_EQ(0, unbound.GetCommandId());
    EXPECT_EQ(2, bold->CountControls());

    // The sender passed in is left out when the controls are marked as changed, so first stays
    // unmarked while second is told.
    bold->SetLong(&first, 1, true);
    EXPECT_FALSE(first.HasChanged());
    EXPECT_TRUE(second.HasChanged());

    // A disabled command keeps its controls from the focus.
    first.SetFocusable(true);
    // Focus has to be possible before the command is disabled, otherwise the refusal below would
    // prove nothing about the command.
    EXPECT_TRUE(first.CanTakeFocus());
    bold->SetEnabled(false, true);
    EXPECT_FALSE(first.IsCommandEnabled());
    EXPECT_FALSE(first.CanTakeFocus());

    // A click notifies the parent with the command's id; unbound controls do not.
    VClic click;
    root.notified.clear();
    // The command is still disabled from above, and the click is reported to the parent all the
    // same.
    first.MouseDown(click);
    unbound.MouseDown(click);
    EXPECT_EQ(std::vector<int32_t>({ 12 }), root.notified);

    // The command going first leaves its controls unbound.
    root.commands.DeleteCommand(12);
    // Both controls outlive the command here, so deleting it must reset their pointers; they would
    // dangle otherwise.
    EXPECT_EQ(nullptr, first.GetCommand());
    EXPECT_EQ(nullptr, second.GetCommand());
}

TEST(Commands, EditCommandsFollowTheirFlagsAndAlwaysTakeTheTitles)
{
    VCommandMgr m;
    for (int32_t k = 1; k <= kEditCommandCount; ++k)
        ASSERT_NE(nullptr, m.NewCommand(k, Str("x")));
    // Bit k-1 of the flags stands for command k: 0x05 has bits 0 and 2 set, so 1 and 3 are
    // enabled, while 2 and 7 are not.
    EXPECT_TRUE(m.SetEditCommands(0x05, Str("Undo Typing"), Str("Can't Redo"), false));
    EXPECT_TRUE(m.IsEditCommandEnabled(1));
    EXPECT_FALSE(m.IsEditCommandEnabled(2));
    EXPECT_TRUE(m.IsEditCommandEnabled(3));
    EXPECT_FALSE(m.IsEditCommandEnabled(7));
    // The same flags again give false, yet both titles are replaced. The result therefore can't be
    // used to tell whether a title changed.
    EXPECT_FALSE(m.SetEditCommands(0x05, Str("Undo Paste"), Str("Redo Cut"), false));
    EXPECT_EQ("Undo Paste", Title(m.GetEditCommand(1)));
    EXPECT_EQ("Redo Cut", Title(m.GetEditCommand(2)));
    // Neither flags nor titles differ from the call before; the last argument alone makes the
    // result true.
    EXPECT_TRUE(m.SetEditCommands(0x05, Str("Undo Paste"), Str("Redo Cut"), true));
    EXPECT_EQ(nullptr, m.GetEditCommand(8));
}

TEST(CommandResources, TheShippedCommandsLoadWithTheirGroupAndStringTitles)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, ref) << path;
    VMacResFile file(ref);
    VCommandMgr m(&file, 9000);
    // The size follows the highest id, not the number of commands: id 8 is empty and the size is
    // still 23.
    EXPECT_EQ(23, m.GetSize());
    EXPECT_EQ("Undo", Title(m.GetCommand(1)));
    EXPECT_EQ("Redo", Title(m.GetCommand(2)));
    EXPECT_EQ("Select All", Title(m.GetCommand(7)));
    EXPECT_EQ(nullptr, m.GetCommand(8)); // the unused entry
    VCommand* group = m.GetCommand(20);
    ASSERT_NE(nullptr, group);
    EXPECT_TRUE(group->IsGroup());
    ASSERT_EQ(3u, group->GetMembers().size());
    EXPECT_EQ(group, m.GetCommand(22)->GetLeader());
    EXPECT_EQ("Center", Title(m.GetCommand(22)));
    // The loaded group is linked like one built by hand: giving the leader the id 23 turns member
    // 23 on.
    group->SetLong(nullptr, 23, true);
    EXPECT_EQ(1, m.GetCommand(23)->GetLong());
    // The commands go before the file they were loaded from is closed. The manager and the file
    // object themselves live on to the end of the scope.
    m.Clear();
    TbResFileClose(ref);
}

namespace {

// Builds an 'XCOM' image: a big-endian 16-bit count, then for each entry a big-endian 32-bit id
// and a 32-byte title field, 2 + 36n bytes in all. countDelta makes the stored count disagree with
// the entries that follow.
std::vector<uint8_t> Xcom(const std::vector<std::pair<int64_t, std::string>>& entries, int32_t countDelta = 0)
{
    std::vector<uint8_t> b;
    const int32_t count = int32_t(entries.size()) + countDelta;
    b.push_back(uint8_t(count >> 8));
    b.push_back(uint8_t(count));
    for (const auto& [id, title] : entries) {
        // The conversion keeps the low 32 bits, so INT32_MIN is written as the bytes 80 00 00 00.
        const uint32_t u = uint32_t(id);
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(uint8_t(u >> s));
        std::vector<uint8_t> field(32, 0);
        // The field starts with its length byte, which leaves 31 characters for the title; the
        // remainder stays zero.
        field[0] = uint8_t(title.size());
        for (size_t i = 0; i < title.size() && i < 31; ++i)
            field[i + 1] = uint8_t(title[i]);
        b.insert(b.end(), field.begin(), field.end());
    }
    return b;
}

} // namespace

TEST(CommandResources, DamagedResourcesAreTakenAsMissing)
{
    // Remembers whether a memory manager existed before, so that the end of the test destroys only
    // one it made itself.
    const bool madeMemory = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
        int32_t size;
    };
    std::vector<uint8_t> longTitle = Xcom({ { 3, "x" } });
    // Byte 6 follows the count (2 bytes) and the id (4 bytes), so it is the length of the first
    // title. 40 is more than the 31 characters the field can hold.
    longTitle[6] = 40;
    std::vector<uint8_t> cut = Xcom({ { 3, "Three" }, { 5, "Five" } });
    // Two entries take 2 + 2 * 36 = 74 bytes. With 73 the count still says 2, but the last title
    // field is one byte short.
    cut.resize(cut.size() - 1);
    // An entry with id 0 is skipped and doesn't spoil the load; the size is then 5, the highest
    // id. One bad entry refuses the whole resource: with 40000 as the second id, the good command
    // 3 is not kept either.
    const Case cases[] = {
        { "plain", Xcom({ { 3, "Three" }, { 0, "" }, { 5, "Five" } }), true, 5 },
        { "count beyond the data", Xcom({ { 3, "Three" } }, 1), false, 0 },
        { "truncated entry", cut, false, 0 },
        { "id beyond 32767", Xcom({ { 3, "Three" }, { 40000, "Big" } }), false, 0 },
        { "most negative id", Xcom({ { int64_t(INT32_MIN), "Min" } }), false, 0 },
        { "title longer than its field", longTitle, false, 0 },
        { "empty", {}, false, 0 },
    };
    for (const Case& c : cases) {
        Handle image = TbHandleNew(0);
        {
            // The inner scope destroys the manager and then the file before the handle under them
            // is disposed.
            VMemResFile file(image, true);
            file.AddResource("XCOM"_os, 300, nullptr, c.bytes.data(), int32_t(c.bytes.size()));
            VCommandMgr m;
            // An earlier command shows that loading replaces rather than adds. After a good load
            // the size is 5 and not 9, and after a refused one it is 0, so the old commands are
            // gone in both cases.
            ASSERT_NE(nullptr, m.NewCommand(9, Str("old")));
            EXPECT_EQ(c.loads, m.LoadFromResource(file, 300)) << c.what;
            EXPECT_EQ(c.size, m.GetSize()) << c.what;
        }
        TbHandleDispose(image);
    }
    if (madeMemory)
        DestroyMemoryMgr();
}

namespace {

// A copy of the block from the latest tip call, since TipText reads it after the call has
// returned. SetUp resets the counter but not this block, so check gTipCalls before reading the
// text.
PluginParamBlock gTipAsked;
int gTipCalls = 0;

int32_t TipEngine(int16_t selector, PluginParamBlock* block)
{
    if (selector == kEngineSelectorShowTip) {
        ++gTipCalls;
        gTipAsked = *block;
    }
    return 0;
}

std::string TipText()
{
    // The text is a length byte followed by that many characters, without relying on a terminating
    // zero.
    const uint8_t* p = gTipAsked.bytes + kPbText;
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The test clock, the engine's tip double and the tip object.
class TipFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTipCalls = 0;
        saved_ = gEngine;
        gEngine = &engine_;
        CreateTipObject();
        // The pointer starts inside the controls at (0, 0), because an idle also checks where the
        // mouse really is while a tip shows.
        HostInputSetPointer(5, 5);
        command_ = root_.commands.NewCommand(3, Str("Print"));
    }
    // A test's controls are locals of its body and are gone by now. The tip object is deleted
    // while the engine double is still in place; only then does the earlier engine return.
    void TearDown() override
    {
        DeleteTipObject();
        gEngine = saved_;
        HostInputReset();
    }

    HostManualClock clock_ { 1000000000 };
    VEngine engine_ { TipEngine };
    VEngine* saved_ = nullptr;
    Root root_;
    VCommand* command_ = nullptr;
};

} // namespace

TEST_F(TipFixture, ATipWaitsItsDelayUnlessOneWasJustShowing)
{
    VControl control(&root_, 3, VRect(0, 0, 40, 20));
    // With the flag set a tip has to wait its delay; with it clear the first idle shows it.
    gTip->SetDelayFlag(true);
    control.MouseEntered(VPoint(5, 5));
    EXPECT_EQ(kTipWaiting, control.GetTipState());
    clock_.AdvanceTicks(20);
    control.Idle(0);
    EXPECT_EQ(0, gTipCalls);
    // Moving restarts the delay.
    control.MouseMovedInside(VPoint(6, 5));
    // 40 ticks have passed since the mouse entered but only 20 since it moved, so the 30-tick
    // delay isn't over. The next 10 ticks complete it.
    clock_.AdvanceTicks(20);
    control.Idle(0);
    EXPECT_EQ(0, gTipCalls);
    clock_.AdvanceTicks(10);
    control.Idle(1); // a busy idle shows nothing
    EXPECT_EQ(0, gTipCalls);
    control.Idle(0);
    ASSERT_EQ(1, gTipCalls);
    EXPECT_EQ("Print", TipText());
    EXPECT_EQ(kTipShown, control.GetTipState());

    // Leaving hides it and clears the flag: the next control shows its tip at once.
    control.MouseLeft();
    EXPECT_FALSE(gTip->GetDelayFlag());
    VControl other(&root_, 3, VRect(50, 0, 40, 20));
    // The clock doesn't advance between entering and the idle, so only the cleared flag can let
    // this tip appear.
    other.MouseEntered(VPoint(1, 1));
    other.Idle(0);
    EXPECT_EQ(2, gTipCalls);
}

TEST_F(TipFixture, ATipEndsAfterTenDelaysOrWhenTheMouseIsOutside)
{
    VControl control(&root_, 3, VRect(0, 0, 40, 20));
    control.MouseEntered(VPoint(5, 5));
    // A newly made tip object has its flag clear, so no waiting is needed here.
    control.Idle(0);
    ASSERT_EQ(kTipShown, control.GetTipState());
    // Set again so that the cleared flag checked below can only come from the tip's ending.
    gTip->SetDelayFlag(true);
    clock_.AdvanceTicks(269); // 299 since the (back-dated) start
    control.Idle(0);
    EXPECT_EQ(kTipShown, control.GetTipState());
    // Without a delay the start is set back by 30 ticks, so 30 + 269 = 299 is still under ten
    // delays. Three more make 302, and the tip ends.
    clock_.AdvanceTicks(3);
    control.Idle(0);
    EXPECT_EQ(kTipDone, control.GetTipState());
    EXPECT_FALSE(gTip->GetDelayFlag());
    // A finished tip doesn't come back while the mouse stays: the call count remains 1 until the
    // mouse has left and entered again.
    control.Idle(0);
    EXPECT_EQ(1, gTipCalls);

    control.MouseLeft();
    control.MouseEntered(VPoint(5, 5));
    control.Idle(0);
    ASSERT_EQ(kTipShown, control.GetTipState());
    // One past the right edge at 40, with no MouseLeft sent. The idle finds this out itself and
    // returns to kTipIdle, not kTipDone.
    HostInputSetPointer(41, 5);
    control.Idle(0);
    EXPECT_EQ(kTipIdle, control.GetTipState());
}

TEST_F(TipFixture, NoTipWhenTheWindowSaysNoOrTipsAreOffOrAfterAClick)
{
    VControl control(&root_, 3, VRect(0, 0, 40, 20));
    // Reaches the control as the parent's answer to kNotifyIsWindowFocused.
    root_.tipsAllowed = false;
    control.MouseEntered(VPoint(5, 5));
    control.Idle(0);
    EXPECT_EQ(0, gTipCalls);
    root_.tipsAllowed = true;
    VClic click;
    // Tips are allowed again, so it is the click that puts the state to done and keeps the tip
    // away.
    control.MouseDown(click);
    control.Idle(0);
    EXPECT_EQ(0, gTipCalls);
    EXPECT_EQ(kTipDone, control.GetTipState());
    control.SetTipsEnabled(false);
    // Leaving and entering takes the control out of the done state, so only the disabled tips are
    // left to hold the tip back.
    control.MouseLeft();
    control.MouseEntered(VPoint(5, 5));
    control.Idle(0);
    EXPECT_EQ(0, gTipCalls);
    EXPECT_FALSE(control.AreTipsEnabled());
}

namespace {

// A plug-in view answering a command's id with its key shortcut.
class ShortcutRoot : public Root {
public:
    // Only id 3 has a frame, and the text of that frame is what the tip puts in parentheses.
    VFrame* FindById(int32_t id) override { return id == 3 ? &shortcut : nullptr; }
    VFrame shortcut { nullptr, VRect(0, 0, 1, 1) };
};

} // namespace

TEST_F(TipFixture, AShortcutIsShownAfterTheText)
{
    // The fixture's own root has no shortcut frame, so this test uses a separate root, which needs
    // its own command 3 before the control is made.
    ShortcutRoot root;
    root.commands.NewCommand(3, Str("Print"));
    root.shortcut.SetText(Str("Ctrl+P"));
    VControl control(&root, 3, VRect(0, 0, 40, 20));
    control.MouseEntered(VPoint(5, 5));
    control.Idle(0);
    ASSERT_EQ(1, gTipCalls);
    EXPECT_EQ("Print (Ctrl+P)", TipText());
}
