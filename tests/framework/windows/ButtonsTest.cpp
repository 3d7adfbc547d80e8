// Push buttons, check boxes and radio buttons in a real window, tracked with a scripted
// mouse and the test clock: what each sends, the values they leave, the pushed state
// on the port's pixels, groups, and the descriptions they are built from.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VSystem.h"
#include "framework/files/VMemResFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/framework/core/ResourceFileBuilder.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Windows.h"
#include "framework/windows/VMenu.h"
#include "host/Display.h"
#include "tests/framework/views/ViewWorld.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

VStr<255> Str(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

// A window whose commands are its own and which records what reaches it.
class CommandWindow : public VWindow {
public:
    CommandWindow() : VWindow(static_cast<VObject*>(nullptr), 5, false, false, false) { }
    // The controls go before the commands they show.
    ~CommandWindow() override { Close(); }
    // Controls look up the id they are bound to here, so a control and the test work on the same
    // VCommand object: a value set through Command(id) is the one the control shows.
    VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
    // Records positive codes only; a code of 0 or less is dropped without a trace. It returns true
    // and does not pass the call on to VWindow, so the base class reacts to none of these notices.
    bool Notify(VFrame*, int32_t code, intptr_t data) override
    {
        if (code > 0)
            sent.push_back({ code, int32_t(data) });
        return true;
    }
    // As a member it is destroyed after the destructor's body but before the VWindow base. That is
    // why the destructor calls Close() itself: left to the base, the controls would outlive their
    // commands.
    VCommandMgr commands;
    // Pairs of code and data in the order they arrived; { 10, 0 } is command 10 sent with the
    // value 0. Tests clear it between steps.
    std::vector<std::pair<int32_t, int32_t>> sent;
};

// Each test adds its controls to one shown CommandWindow, plays a mouse script into a control's
// MouseDown, then checks three things: the command's value, the notices in window->sent and, where
// the look matters, pixels of the port.
class ButtonsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: the window needs the memory manager, look handlers and desktop that
        // it sets up.
        world_.Make();
        window = new CommandWindow();
        window->SetPosition(20, 40, 0);
        window->SetSize(300, 200, 0);
        window->SetShown(true);
        // 10 to 13 are bound to single controls; 20 is kept for the group tests, where it holds
        // the id of the button that is on.
        for (int32_t id : { 10, 11, 12, 13, 20 })
            window->commands.NewCommand(id, Str("Command"));
    }
    void TearDown() override
    {
        // The window goes before world_.End(), which may release the look handlers and the memory
        // manager the window still uses.
        delete window;
        window = nullptr;
        world_.End();
    }
    VCommand* Command(int32_t id) { return window->commands.GetCommand(id); }
    // The screen point of a frame's point.
    std::pair<int32_t, int32_t> At(VFrame* f, int32_t x, int32_t y)
    {
        // The scripted mouse works in screen points while VClic takes points in the frame, so a
        // press needs both forms of the same place.
        int32_t sx, sy;
        f->GetScreenOrigin(&sx, &sy);
        return { sx + x, sy + y };
    }
    // Presses at the frame's (5, 5), holds there `inside` rounds, then `outside` rounds
    // 200 pixels to the right, then releases.
    void Click(VFrame* f, int inside, int outside = 0, int32_t ticksEach = 1)
    {
        auto [x, y] = At(f, 5, 5);
        // The whole script is queued before MouseDown, because that call tracks the mouse until
        // the release and returns only then.
        ScriptedMouse mouse;
        mouse.Press(x, y);
        mouse.Hold(x, y, inside, ticksEach);
        // No control clicked this way is wider than 120, so 5 + 200 = 205 lies past its right
        // edge. From the third button of a group, at x 150, it is 355, past the other buttons too.
        mouse.Hold(x + 200, y, outside, ticksEach);
        VClic click(5, 5, 0, false, false, false, false, false, 1, 0);
        f->MouseDown(click);
    }
    void Redraw()
    {
        VPainter* p = window->GetPainter();
        // ASSERT returns from this helper only, so the calling test runs on after a failure here.
        // No painter was obtained in that case, so none has to be released.
        ASSERT_NE(nullptr, p);
        window->DrawAll(*p);
        // Pairs with GetPainter above; every path that got a painter gives it back.
        window->ReleasePainter();
    }
    uint32_t PortPixel(int x, int y)
    {
        cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
        // Cairo may still hold drawing back; without the flush the bytes read next could be older
        // than the last paint.
        cairo_surface_flush(s);
        // Drops the top byte, so results compare directly with 0xRRGGBB constants.
        return testsupport::PixelAt(s, x, y) & 0xFFFFFF;
    }

    ViewWorld world_;
    CommandWindow* window = nullptr;
};

// A size x size 'cicn' of one colour, its mask and bits all set.
std::vector<uint8_t> SolidIcon(int size, uint8_t r, uint8_t g, uint8_t b)
{
    testsupport::ResourceBytes icon;
    // One-bit rows are padded to whole 16-bit words: size 12 gives 27 / 16 * 2 = 2 bytes, size 20
    // gives 35 / 16 * 2 = 4.
    const int rowBytes = (size + 15) / 16 * 2;
    // The pixel map uses one byte a pixel, so its row bytes equal the size; the high bit marks it
    // as a pixel map, not a bitmap. Size 12 gives 0x800C. The bounds follow as top, left, bottom,
    // right.
    icon.U32(0).U16(0x8000 | size).U16(0).U16(0).U16(size).U16(size); // pixel map: row bytes, bounds
    icon.U16(0).U16(0).U32(0).U32(0).U32(0).U16(0).U16(8).U16(1).U16(0).U32(0).U32(0).U32(0);
    icon.U32(0).U16(rowBytes).U16(0).U16(0).U16(size).U16(size); // mask
    icon.U32(0).U16(rowBytes).U16(0).U16(0).U16(size).U16(size); // icon bits
    icon.U32(0);
    // The first pass writes the mask, the second the icon bits, in the order of their headers. The
    // last used byte of a row keeps only the bits inside the icon: for size 12, byte 0 is 0xFF and
    // byte 1 is 0xFF << 4 cut to 0xF0. For size 20, byte 2 is 0xF0 and byte 3 is padding, 0.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < rowBytes; ++x)
                icon.U8(x * 8 < size ? uint8_t(0xFF << std::max(0, 8 - (size - x * 8))) : 0);
    // The table stores its entry count less one, so 1 stands for two entries.
    icon.U32(0).U16(0).U16(1); // colour table: entries 0 and 1
    icon.U16(0).U16(0xFFFF).U16(0xFFFF).U16(0xFFFF);
    // Colour table components have 16 bits; repeating the byte maps 0xFF to 0xFFFF and 0 to 0, so
    // the full range is kept.
    icon.U16(1).U16(uint16_t(r << 8 | r)).U16(uint16_t(g << 8 | g)).U16(uint16_t(b << 8 | b));
    // Each pixel is index 1, the wanted colour. Entry 0 is white and no pixel uses it.
    for (int i = 0; i < size * size; ++i)
        icon.U8(1);
    return icon.bytes;
}

} // namespace

TEST_F(ButtonsTest, AMomentaryButtonSendsOnlyWhenReleasedInsideAndShowsThePushedState)
{
    auto* b = new VPushButton(window);
    b->BindCommand(10);
    b->SetPosition(10, 10, 0);
    b->SetSize(60, 20, 0);
    // Starts from a known value, so that the pixel read next shows the button at rest.
    Command(10)->SetLong(nullptr, 0, false);
    // Draws at once, not at some later update; the port is read right after.
    b->Invalidate(kInvalImmediate);
    int32_t ox, oy;
    b->GetWindowOrigin(&ox, &oy);
    // The button's top left pixel belongs to its bevel, so it changes when the button is pushed.
    const uint32_t up = PortPixel(ox, oy);
    uint32_t held = up;
    int32_t heldValue = 0;
    {
        // The block ends this mouse before Click below makes one of its own.
        auto [x, y] = At(b, 5, 5);
        ScriptedMouse mouse;
        // MouseDown does not return while the button is held, so the pushed state can only be seen
        // from inside the tracking. Round 3 of 4 is well within the hold.
        mouse.onRound = [&](int round) {
            if (round == 3) {
                held = PortPixel(ox, oy);
                heldValue = Command(10)->GetLong();
            }
        };
        mouse.Press(x, y);
        mouse.Hold(x, y, 4);
        VClic click(5, 5, 0, false, false, false, false, false, 1, 0);
        b->MouseDown(click);
    }
    // While pushed, the button writes -100 into its own command; that value is what marks the
    // pushed state.
    EXPECT_EQ(-100, heldValue);
    EXPECT_NE(up, held); // the pushed bevel
    // The test has not redrawn anything: the tracking itself painted the raised button again on
    // release.
    EXPECT_EQ(up, PortPixel(ox, oy));
    // The notice carries 0, the value from before the press, not the -100 held meanwhile.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>> { { 10, 0 } }), window->sent);
    EXPECT_EQ(0, Command(10)->GetLong());

    // Released outside: nothing, and the value it had is back.
    window->sent.clear();
    // 7 and not 0, so that putting the old value back can be told from resetting it to zero.
    Command(10)->SetLong(nullptr, 7, false);
    Click(b, 3, 3);
    EXPECT_TRUE(window->sent.empty());
    EXPECT_EQ(7, Command(10)->GetLong());

    // A disabled command: no tracking at all.
    Command(10)->SetEnabled(false, true);
    ScriptedMouse mouse;
    VClic click(5, 5, 0, false, false, false, false, false, 1, 0);
    EXPECT_TRUE(b->MouseDown(click));
    // No press is scripted: zero rounds show that MouseDown returned without asking for the mouse
    // even once.
    EXPECT_EQ(0, mouse.Rounds());
    // The command still holds 7, yet the state of a disabled push button is plain -96; the value
    // is not added in.
    EXPECT_EQ(-96, b->CurrentState());
}

TEST_F(ButtonsTest, AnAutoRepeatButtonFiresAtOnceThenAfterTheDoubleClickTime)
{
    auto* b = new VPushButton(window);
    b->BindCommand(11);
    b->SetPosition(10, 40, 0);
    b->SetSize(60, 20, 0);
    b->SetAutoRepeat(true);
    // The delay before repeating starts. At one tick a round, holding for wait + 6 rounds leaves
    // about 6 rounds in which the button repeats.
    const int32_t wait = int32_t(VSystem::GetDoubleClickTime());
    Click(b, 2); // pressed and released at once
    EXPECT_EQ(1u, window->sent.size());
    window->sent.clear();
    // Held inside one tick a round: one at the press, none while armed, then one a round.
    Click(b, wait + 6);
    // One notice at the press and about one for each of the last 6 rounds make 7. The range 5 to 8
    // leaves room for the exact round in which repeating starts.
    EXPECT_GE(window->sent.size(), 5u);
    EXPECT_LE(window->sent.size(), 8u);
    window->sent.clear();
    // Held outside after the press: only the first.
    Click(b, 1, wait + 6);
    // The time still runs out while the pointer is outside, so this shows that repeats need the
    // pointer over the button as well as the delay.
    EXPECT_EQ(1u, window->sent.size());
}

TEST_F(ButtonsTest, ToggleCheckAndRadioButtonsCycleTheirValues)
{
    auto* toggle = new VPushButton(window);
    toggle->BindCommand(10);
    toggle->SetToggle(true);
    toggle->SetPosition(10, 10, 0);
    toggle->SetSize(60, 20, 0);
    auto* box = new VCheckBox(window);
    box->BindCommand(11);
    box->SetPosition(10, 40, 0);
    box->SetSize(120, 20, 0);
    auto* three = new VCheckBox(window);
    three->BindCommand(12);
    three->SetThreeState(true);
    three->SetPosition(10, 70, 0);
    three->SetSize(120, 20, 0);
    auto* radio = new VRadioButton(window);
    radio->BindCommand(13);
    radio->SetPosition(10, 100, 0);
    radio->SetSize(120, 20, 0);
    // before is put into the command ahead of the click, after is the value expected from it, and
    // sent the number of notices.
    struct Case {
        VFrame* control;
        int32_t id;
        bool outside;
        int32_t before, after;
        size_t sent;
    };
    // Two-state controls go 0, 1, 0 and the three-state box 0, 1, 2, 0. A release outside keeps
    // the old value and sends nothing. A radio button that is on stays on and is silent as well,
    // since a click cannot turn it off.
    const Case cases[] = {
        { toggle, 10, false, 0, 1, 1 }, { toggle, 10, false, 1, 0, 1 }, { toggle, 10, true, 1, 1, 0 },
        { box, 11, false, 0, 1, 1 },    { box, 11, false, 1, 0, 1 },    { box, 11, true, 0, 0, 0 },
        { three, 12, false, 0, 1, 1 },  { three, 12, false, 1, 2, 1 },  { three, 12, false, 2, 0, 1 },
        { radio, 13, false, 0, 1, 1 },  { radio, 13, false, 1, 1, 0 },
    };
    for (const Case& c : cases) {
        // Each row sets its own start value, so no row depends on the one before it.
        Command(c.id)->SetLong(nullptr, c.before, false);
        // Cleared after the value is set, so that only notices from the click are counted.
        window->sent.clear();
        Click(c.control, 2, c.outside ? 2 : 0);
        EXPECT_EQ(c.after, Command(c.id)->GetLong()) << c.id << " from " << c.before << (c.outside ? " out" : "");
        EXPECT_EQ(c.sent, window->sent.size()) << c.id << " from " << c.before;
    }
}

TEST_F(ButtonsTest, ACheckBoxShowsItsValueAndIsDrawnDisabledWithoutItsCommand)
{
    auto* box = new VCheckBox(window);
    box->BindCommand(11);
    box->SetPosition(10, 40, 0);
    box->SetSize(120, 20, 0);
    struct Case {
        int32_t value;
        bool enabled;
        int32_t state;
    };
    // An enabled box's state is its value; a disabled one's is the value less 96: 1 gives -95, 2
    // gives -94, 0 gives -96. The value can thus still be told while the box is disabled.
    for (const Case& c : { Case { 0, true, 0 }, Case { 1, true, 1 }, Case { 2, true, 2 }, Case { 1, false, -95 },
             Case { 2, false, -94 }, Case { 0, false, -96 } }) {
        Command(11)->SetEnabled(c.enabled, true);
        Command(11)->SetLong(nullptr, c.value, true);
        EXPECT_EQ(c.state, box->CurrentState());
    }
    // Checked and unchecked differ on the port where the box's mark is drawn.
    Command(11)->SetEnabled(true, true);
    int32_t ox, oy;
    box->GetWindowOrigin(&ox, &oy);
    Command(11)->SetLong(nullptr, 0, false);
    Redraw();
    // Compares a strip of 14 pixels across the middle of the 20 pixel high box, so the test needs
    // no knowledge of which pixels the mark covers.
    std::vector<uint32_t> off, on;
    for (int x = 4; x < 18; ++x)
        off.push_back(PortPixel(ox + x, oy + 10));
    Command(11)->SetLong(nullptr, 1, false);
    Redraw();
    for (int x = 4; x < 18; ++x)
        on.push_back(PortPixel(ox + x, oy + 10));
    EXPECT_NE(off, on);
}

TEST_F(ButtonsTest, AGroupReportsOnlyAChangeOfTheButtonThatIsOn)
{
    std::vector<VPushButton*> buttons;
    for (int32_t i = 0; i < 3; ++i) {
        auto* b = new VPushButton(window);
        b->BindCommand(10 + i);
        b->SetPosition(10 + 70 * i, 10, 0);
        b->SetSize(60, 20, 0);
        buttons.push_back(b);
    }
    // The chain is linked in both directions by hand; i + 1 < size leaves the first button without
    // a previous one and the last without a next.
    for (size_t i = 0; i + 1 < buttons.size(); ++i) {
        buttons[i]->SetNextInGroup(buttons[i + 1]);
        buttons[i + 1]->SetPreviousInGroup(buttons[i]);
    }
    for (VPushButton* b : buttons)
        b->SetGroupCommand(20);
    // The group's value is the id of the button that is on, so these four values have to agree: 10
    // here, 1 in command 10 and 0 in the other two.
    Command(20)->SetLong(nullptr, 10, false);
    Command(10)->SetLong(nullptr, 1, false);
    Command(11)->SetLong(nullptr, 0, false);
    Command(12)->SetLong(nullptr, 0, false);

    // Pressing the current button and releasing on it: no change.
    Click(buttons[0], 3);
    EXPECT_TRUE(window->sent.empty());
    EXPECT_EQ(10, Command(20)->GetLong());
    EXPECT_EQ(1, Command(10)->GetLong());

    // Pressed on the first, dragged to the third (over the second), released there.
    {
        auto [x0, y0] = At(buttons[0], 5, 5);
        auto [x1, y1] = At(buttons[1], 5, 5);
        auto [x2, y2] = At(buttons[2], 5, 5);
        ScriptedMouse mouse;
        mouse.Press(x0, y0);
        mouse.Hold(x0, y0, 1);
        // One round over the second button pushes it in passing; its command has to be back at 0
        // in the end, which is checked below.
        mouse.Hold(x1, y1, 1);
        mouse.Hold(x2, y2, 2);
        VClic click(5, 5, 0, false, false, false, false, false, 1, 0);
        // Only the first button gets the call. It follows the pointer over the whole chain, so the
        // third can be chosen without a MouseDown of its own.
        buttons[0]->MouseDown(click);
    }
    // One notice under the group's command, with the chosen button's id as data; the buttons' own
    // commands 10 to 12 send nothing.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>> { { 20, 12 } }), window->sent);
    EXPECT_EQ(12, Command(20)->GetLong());
    EXPECT_EQ(0, Command(10)->GetLong());
    EXPECT_EQ(0, Command(11)->GetLong());
    EXPECT_EQ(1, Command(12)->GetLong());

    // Released over no button: nothing changes.
    window->sent.clear();
    // The press is on the button that is on and the release over none, so the earlier choice has
    // to come back: 1 in command 12 and 12 in the group.
    Click(buttons[2], 1, 3);
    EXPECT_TRUE(window->sent.empty());
    EXPECT_EQ(1, Command(12)->GetLong());
    EXPECT_EQ(12, Command(20)->GetLong());
}

TEST_F(ButtonsTest, DescriptionsGiveFlagsTitlesAndSizesAndMissingOnesTheDefaults)
{
    testsupport::ResourceBytes xbut;
    // Command id, x, y, width and height, as the checks below read them back.
    xbut.U32(11).U32(30).U32(40).U32(90).U32(24);
    const uint8_t title[] = ":9000,2";
    // The title field has a fixed 32 bytes: a length byte, then the characters. The text ":9000,2"
    // is a reference to the second string of STR# 9000, which is how the button comes to be titled
    // "Two".
    std::vector<uint8_t> ref(32, 0);
    // sizeof counts the closing zero of the literal, so 1 is taken off: the length is 7.
    ref[0] = uint8_t(sizeof title - 1);
    std::copy(title, title + sizeof title - 1, ref.begin() + 1);
    xbut.bytes.insert(xbut.bytes.end(), ref.begin(), ref.end());
    xbut.U16(0).U16(0).U8(0xA0); // auto-repeat and default
    testsupport::ResourceBytes xchk;
    // Width and height are 0 here, so the box takes its size from the title: 20 high and 24 wider
    // than the text.
    xchk.U32(12).U32(5).U32(6).U32(0).U32(0);
    std::vector<uint8_t> plain(32, 0);
    plain[0] = 5;
    std::copy_n("Check", 5, plain.begin() + 1);
    xchk.bytes.insert(xchk.bytes.end(), plain.begin(), plain.end());
    xchk.U16(0).U8(0x80); // three-state
    testsupport::ResourceBytes strs;
    // A 16-bit count, then strings with a length byte each. References count from 1, so 2 means
    // "Two".
    strs.U16(2).U8(3).U8('o').U8('n').U8('e').U8(3).U8('T').U8('w').U8('o');

    Handle image = gMemoryMgr->NewHandle(0, 0);
    auto owned = std::make_unique<VMemResFile>(image, true);
    VMemResFile& file = *owned;
    file.AddResource("XBUT"_os, 300, nullptr, xbut.bytes.data(), int32_t(xbut.bytes.size()));
    file.AddResource("XCHK"_os, 301, nullptr, xchk.bytes.data(), int32_t(xchk.bytes.size()));
    file.AddResource("STR#"_os, 9000, nullptr, strs.bytes.data(), int32_t(strs.bytes.size()));
    // Cut short: taken as missing.
    file.AddResource("XBUT"_os, 302, nullptr, xbut.bytes.data(), 40);

    // The controls use this painter while they are built, so it is released only after the last of
    // them.
    VPainter* painter = window->GetPainter();
    auto* b = new VPushButton(window, painter, &file, 300, 0);
    auto* c = new VCheckBox(window, painter, &file, 301, 0);
    // Resource 302 holds just 40 of the 57 bytes (20 for the numbers, 32 for the title, 5 for the
    // rest), so the description ends inside the title. The last argument, 10, then serves as the
    // command id.
    auto* missing = new VPushButton(window, painter, &file, 302, 10);
    auto* noBox = new VRadioButton(window, painter, &file, 999, 13);
    window->ReleasePainter();

    EXPECT_EQ(11, b->GetCommandId());
    EXPECT_TRUE(b->IsAutoRepeat());
    EXPECT_TRUE(b->IsDefault());
    EXPECT_FALSE(b->IsToggle());
    EXPECT_EQ(30, b->GetX());
    EXPECT_EQ(40, b->GetY());
    EXPECT_GE(b->GetWidth(), 90);
    EXPECT_GE(b->GetHeight(), 24);
    char text[64];
    b->GetText()->ToCString(text, sizeof text, kCharSetAnsi);
    EXPECT_EQ(std::string("Two"), text);

    EXPECT_EQ(12, c->GetCommandId());
    EXPECT_TRUE(c->IsThreeState());
    EXPECT_EQ(20, c->GetHeight());
    EXPECT_GT(c->GetWidth(), 24); // the title's width + 24
    EXPECT_TRUE(c->IsTransparent());

    EXPECT_EQ(10, missing->GetCommandId());
    EXPECT_EQ(60, missing->GetWidth());
    EXPECT_EQ(20, missing->GetHeight());
    // The fallback size depends on the kind: 120 x 20 for a radio button, 60 x 20 for a push
    // button.
    EXPECT_EQ(120, noBox->GetWidth());
    EXPECT_EQ(20, noBox->GetHeight());
    EXPECT_EQ(13, noBox->GetCommandId());
    // The file was built on the handle, so it goes first and the handle after it.
    owned.reset();
    gMemoryMgr->DisposeHandle(image);
}

TEST_F(ButtonsTest, AMenuButtonPopsItsListBelowAndTheChoiceReachesItsParent)
{
    ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
    ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
    HostDisplayFlushMessages();
    InitMenuResources();
    testsupport::ResourceBytes xmbu;
    xmbu.U32(13).U32(0).U32(0).U32(0).U32(0);
    std::vector<uint8_t> title(32, 0);
    title[0] = 4;
    std::copy_n("Size", 4, title.begin() + 1);
    xmbu.bytes.insert(xmbu.bytes.end(), title.begin(), title.end());
    // The menu's kind and list id: "TEXT" with 9100 fills the menu from STR# 9100, one item for
    // each string.
    xmbu.U32(0).U32("TEXT"_os).U16(9100);
    testsupport::ResourceBytes list;
    list.U16(3).U8(5).U8('S').U8('m').U8('a').U8('l').U8('l');
    list.U8(6).U8('M').U8('e').U8('d').U8('i').U8('u').U8('m').U8(5).U8('L').U8('a').U8('r').U8('g').U8('e');
    Handle image = gMemoryMgr->NewHandle(0, 0);
    auto owned = std::make_unique<VMemResFile>(image, true);
    owned->AddResource("XMBU"_os, 400, nullptr, xmbu.bytes.data(), int32_t(xmbu.bytes.size()));
    owned->AddResource("STR#"_os, 9100, nullptr, list.bytes.data(), int32_t(list.bytes.size()));
    // Under a frame of its own: the pop-up is the only drawing on the screen.
    struct Root : VView {
        Root() : VView(nullptr, VRect(0, 0, 300, 200)) { }
        VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
        bool Notify(VFrame*, int32_t code, intptr_t data) override
        {
            // Records every code, unlike CommandWindow, so the single entry expected below also
            // rules out notices with a code of 0 or less.
            sent.push_back({ code, int32_t(data) });
            return true;
        }
        VCommandMgr commands;
        std::vector<std::pair<int32_t, int32_t>> sent;
    } root;
    root.commands.NewCommand(13, Str("Size"));
    gdi::HDC dc = gdi::CreateSurfaceDC(HostDisplayScreenSurface());
    VMenuButton* button = nullptr;
    {
        // The block ends the painter before its device context is deleted.
        VPainter measuring(dc, false);
        button = new VMenuButton(&root, &measuring, owned.get(), 400, 0);
    }
    gdi::DeleteDC(dc);
    EXPECT_EQ("XMBU"_os, button->GetKind());
    EXPECT_EQ(13, button->GetCommandId());
    ASSERT_NE(nullptr, button->GetMenu());
    EXPECT_EQ(3, button->GetMenu()->CountItems());
    EXPECT_GT(button->GetNaturalWidth(), 0);
    button->SetPopUpSide(0);
    // Side 0 stretches the button to its parent's width less 8: 300 - 8 = 292. Side 2 brings it
    // back to its natural width.
    EXPECT_EQ(300 - 8, button->GetWidth());
    button->SetPopUpSide(2);
    EXPECT_EQ(button->GetNaturalWidth(), button->GetWidth());
    button->SetPosition(10, 10, 0);
    int32_t px, py, sx, sy;
    button->GetPopUpPoint(&px, &py);
    button->GetScreenOrigin(&sx, &sy);
    EXPECT_EQ(sx, px);
    EXPECT_EQ(sy + button->GetHeight(), py);

    // Released over "Medium": the window hears the command with the item.
    button->GetMenu()->Build(nullptr, true);
    VMenu* menu = button->GetMenu();
    const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(menu->GetNative(), px, py, menu);
    button->GetMenu()->ReleaseNative();
    // Stops the test here if the count is wrong, since rows[1] is read next.
    ASSERT_EQ(3u, rows.size());
    SDL_Event e {};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = (rows[1].left + rows[1].right) / 2;
    e.motion.y = (rows[1].top + rows[1].bottom) / 2;
    // Both events have to be queued before MouseDown: the pop-up runs inside that call and takes
    // its input from the queue.
    InjectEvent(e);
    SDL_Event up {};
    up.button.type = SDL_MOUSEBUTTONUP;
    up.button.button = SDL_BUTTON_LEFT;
    up.button.state = SDL_RELEASED;
    up.button.x = e.motion.x;
    up.button.y = e.motion.y;
    InjectEvent(up);
    VClic click(5, 5, 0, false, false, false, false, false, 1, 0);
    EXPECT_TRUE(button->MouseDown(click));
    // Items count from 1, so rows[1], "Medium", is sent as 2, under the button's command 13.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>> { { 13, 2 } }), root.sent);
    // The choice travels only in the notice; the command is back at 0 once the menu has closed.
    EXPECT_EQ(0, root.commands.GetCommand(13)->GetLong());
    EXPECT_EQ(0, button->CurrentState());
    HostDisplayFlushMessages();
    owned.reset();
    gMemoryMgr->DisposeHandle(image);
    // The button goes while the menu resources and the display are still there; these two then end
    // in the reverse of the order they were started in.
    delete button;
    ReleaseMenuResources();
    HostDisplayStop();
}

TEST_F(ButtonsTest, APictureButtonShowsThePictureOfItsStateCentredAndShiftedWhenPushed)
{
    Handle image = gMemoryMgr->NewHandle(0, 0);
    auto file = std::make_unique<VMemResFile>(image, true);
    const std::vector<uint8_t> red = SolidIcon(12, 0xFF, 0, 0), blue = SolidIcon(12, 0, 0, 0xFF),
                               green = SolidIcon(12, 0, 0xFF, 0);
    file->AddResource("cicn"_os, 700, nullptr, red.data(), int32_t(red.size()));
    file->AddResource("cicn"_os, 701, nullptr, blue.data(), int32_t(blue.size()));
    file->AddResource("cicn"_os, 702, nullptr, green.data(), int32_t(green.size()));
    auto* b = new VPushButton(window, nullptr, new VIcon(file.get(), int16_t(700)), nullptr, 10);
    EXPECT_EQ(16, b->GetWidth()); // the picture and 2 pixels each side
    EXPECT_EQ(16, b->GetHeight());
    b->SetPosition(10, 10, 0);
    b->SetSize(40, 30, 0);
    int32_t ox, oy;
    b->GetWindowOrigin(&ox, &oy);
    constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;
    // The picture's corners at its centred place (14, 9), then shifted by the state.
    struct Case {
        int32_t value;
        bool enabled;
        bool withStatePictures;
        int32_t dx;
        uint32_t colour; // 0: the main picture dimmed, not its colour
    };
    // The order matters: nothing takes the state pictures away again, so the three cases that
    // expect the main picture in each state come before the first that sets them. In the last case
    // they are still set, but there is no disabled picture among them, so the main one is drawn
    // dimmed.
    for (const Case& c : { Case { 0, true, false, 0, kRed }, Case { -100, true, false, 1, kRed },
             Case { 1, true, false, 1, kRed }, Case { -100, true, true, 1, kBlue }, Case { 2, true, true, 0, kGreen },
             Case { 0, false, false, 0, 0 } }) {
        SCOPED_TRACE(c.value);
        if (c.withStatePictures)
            b->SetPictures(new VIcon(file.get(), int16_t(700)), new VIcon(file.get(), int16_t(701)),
                new VIcon(file.get(), int16_t(702)), nullptr);
        Command(10)->SetEnabled(c.enabled, true);
        Command(10)->SetLong(nullptr, c.value, false);
        Redraw();
        const int x = ox + 14 + c.dx, y = oy + 9 + c.dx;
        if (c.colour != 0) {
            // The two opposite corners and the pixel just beyond each fix both the place and the
            // 12 pixel width of the picture.
            EXPECT_EQ(c.colour, PortPixel(x, y));
            EXPECT_EQ(c.colour, PortPixel(x + 11, y + 11));
            EXPECT_NE(c.colour, PortPixel(x - 1, y));
            EXPECT_NE(c.colour, PortPixel(x + 12, y + 11));
        } else {
            // The exact dimmed colour depends on how the look draws it, so the test only asks that
            // the red is not left as it was.
            EXPECT_NE(kRed, PortPixel(x + 5, y + 5));
        }
    }
    Command(10)->SetEnabled(true, true);
    Command(10)->SetLong(nullptr, 0, false);

    // With a title the picture keeps the left part (centred in picture width + 4).
    VStr<255> title = Str("Go");
    VPainter* painter = window->GetPainter();
    auto* titled = new VPushButton(window, painter, new VIcon(file.get(), int16_t(701)), &title, 11);
    window->ReleasePainter();
    // More than the 16 pixels of the picture part and 16 besides, so the title has added to the
    // width.
    EXPECT_GT(titled->GetWidth(), 16 + 16);
    titled->SetPosition(10, 60, 0);
    titled->SetSize(80, 20, 0);
    titled->GetWindowOrigin(&ox, &oy);
    Redraw();
    // The picture part is 12 + 4 = 16 wide and the button 20 high, so the picture starts at (16 -
    // 12) / 2 = 2 and (20 - 12) / 2 = 4.
    EXPECT_EQ(kBlue, PortPixel(ox + 2, oy + 4));
    EXPECT_NE(kBlue, PortPixel(ox + 1, oy + 4));

    // A placed picture keeps its own position and no face is drawn.
    auto* placed = new VPushButton(window, nullptr, new VIcon(file.get(), int16_t(702)), nullptr, 12);
    placed->SetPicturePlaced(true);
    placed->GetPicture()->SetPosition(3, 4);
    placed->SetPosition(120, 10, 0);
    placed->SetSize(40, 30, 0);
    placed->GetWindowOrigin(&ox, &oy);
    // Read before the placed button is drawn, as a sample of the bare window to compare with.
    const uint32_t empty = PortPixel(ox + 30, oy + 60); // below every button
    Redraw();
    EXPECT_EQ(kGreen, PortPixel(ox + 3, oy + 4));
    EXPECT_NE(kGreen, PortPixel(ox + 2, oy + 4));
    // Both points lie in the button but outside its picture, which covers x 3 to 14 and y 4 to 15,
    // so a drawn face would show here.
    EXPECT_EQ(empty, PortPixel(ox + 30, oy + 25));
    EXPECT_EQ(empty, PortPixel(ox + 1, oy + 1));

    // A clone shares the pictures and leaves them to the source.
    VFrame* clone = placed->Clone(window, 0);
    EXPECT_EQ(placed->GetPicture(), static_cast<VPushButton*>(clone)->GetPicture());
    EXPECT_FALSE(static_cast<VPushButton*>(clone)->OwnsPictures());
    // If the clone deleted the shared pictures, the source would be left with a pointer to a dead
    // icon; the next check reads through it.
    delete clone;
    EXPECT_TRUE(placed->GetPicture()->HasData());
    // Closes the controls first, because their icons were loaded from the file. The window object
    // itself stays for TearDown, whose delete calls Close once more.
    window->Close();
    file.reset();
    gMemoryMgr->DisposeHandle(image);
}

TEST_F(ButtonsTest, DescriptionsNameAColourIconOrTheFourPicturesOfAnXicAndAMissingOneLeavesNone)
{
    // Builds an XBUT with command 10, zero position and size and an empty title, so that the size
    // can come only from the picture or the default.
    auto xbut = [](int16_t pictureId, uint8_t flags) {
        testsupport::ResourceBytes d;
        d.U32(10).U32(0).U32(0).U32(0).U32(0);
        d.bytes.resize(d.bytes.size() + 32, 0);
        d.U16(uint16_t(pictureId)).U16(0).U8(flags);
        return d.bytes;
    };
    Handle image = gMemoryMgr->NewHandle(0, 0);
    auto file = std::make_unique<VMemResFile>(image, true);
    // Different sizes, so the button's width tells which icon it was measured from: 12 + 4 = 16 or
    // 20 + 4 = 24.
    const std::vector<uint8_t> red = SolidIcon(12, 0xFF, 0, 0), blue = SolidIcon(20, 0, 0, 0xFF);
    file->AddResource("cicn"_os, 700, nullptr, red.data(), int32_t(red.size()));
    file->AddResource("cicn"_os, 701, nullptr, blue.data(), int32_t(blue.size()));
    testsupport::ResourceBytes xic;
    // Four ids without a count: main, pushed, mixed and disabled. 0 means no picture, and 999
    // names one that is not in the file.
    xic.U16(701).U16(700).U16(0).U16(999);
    file->AddResource("XIC#"_os, 500, nullptr, xic.bytes.data(), int32_t(xic.bytes.size()));
    // Flag 0x08 makes the picture id name an XIC# list; without it the id names a single cicn.
    // Icon 999 and list 501 are not in the file.
    const std::vector<uint8_t> plain = xbut(700, 0), four = xbut(500, 0x08), missing = xbut(999, 0),
                               missingList = xbut(501, 0x08);
    file->AddResource("XBUT"_os, 310, nullptr, plain.data(), int32_t(plain.size()));
    file->AddResource("XBUT"_os, 311, nullptr, four.data(), int32_t(four.size()));
    file->AddResource("XBUT"_os, 312, nullptr, missing.data(), int32_t(missing.size()));
    file->AddResource("XBUT"_os, 313, nullptr, missingList.data(), int32_t(missingList.size()));

    auto* b = new VPushButton(window, nullptr, file.get(), 310, 0);
    ASSERT_NE(nullptr, b->GetPicture());
    EXPECT_EQ(700, b->GetPicture()->GetResourceId());
    EXPECT_EQ(nullptr, b->GetPushedPicture());
    EXPECT_EQ(16, b->GetWidth());
    EXPECT_EQ(16, b->GetHeight());
    auto* f = new VPushButton(window, nullptr, file.get(), 311, 0);
    ASSERT_NE(nullptr, f->GetPicture());
    EXPECT_EQ(701, f->GetPicture()->GetResourceId());
    ASSERT_NE(nullptr, f->GetPushedPicture());
    EXPECT_EQ(700, f->GetPushedPicture()->GetResourceId());
    EXPECT_EQ(nullptr, f->GetMixedPicture());
    EXPECT_EQ(nullptr, f->GetDisabledPicture()); // 999 cannot be loaded
    EXPECT_EQ(24, f->GetWidth());
    // A missing icon and a missing list end alike: no picture, and a button that can still be
    // used.
    for (int16_t id : { 312, 313 }) {
        auto* none = new VPushButton(window, nullptr, file.get(), id, 0);
        EXPECT_EQ(nullptr, none->GetPicture());
        EXPECT_EQ(60, none->GetWidth()); // the description's zero size
    }
    window->Close();
    file.reset();
    gMemoryMgr->DisposeHandle(image);
}

TEST_F(ButtonsTest, AFontMenuButtonPopsItsFontListAndTheChosenNameBecomesTheCommandsValue)
{
    ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
    ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
    HostDisplayFlushMessages();
    InitMenuResources();
    // The global is swapped for a local object, so it has to be put back before this function
    // ends, or it would point at a destroyed VSystem.
    VSystem* savedSystem = gSystem;
    VSystem system;
    system.LoadFontLists();
    gSystem = &system;
    Handle image = gMemoryMgr->NewHandle(0, 0);
    auto owned = std::make_unique<VMemResFile>(image, true);
    // Two descriptions that differ only in the menu's kind: FNTT becomes resource 410 and FONT
    // 411.
    for (OSType kind : { "FNTT"_os, "FONT"_os }) {
        testsupport::ResourceBytes xmbu;
        xmbu.U32(13).U32(0).U32(0).U32(0).U32(0);
        xmbu.bytes.resize(xmbu.bytes.size() + 32, 0);
        xmbu.U32(0).U32(kind).U16(0);
        owned->AddResource("XMBU"_os, kind == "FONT"_os ? 411 : 410, nullptr, xmbu.bytes.data(),
            int32_t(xmbu.bytes.size()));
    }
    struct Root : VView {
        Root() : VView(nullptr, VRect(0, 0, 300, 200)) { }
        VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
        // The window reads the chosen name while it is told of the choice: the button
        // gives its command the long 0 when the menu has closed.
        bool Notify(VFrame*, int32_t code, intptr_t) override
        {
            // The null check skips a notice that comes while the command holds no value object, as
            // after ClearValue below.
            if (code == 13 && commands.GetCommand(13)->GetValue() != nullptr) {
                VStr<255> value;
                commands.GetCommand(13)->GetValueText(value);
                char text[256];
                value.ToCString(text, sizeof text, kCharSetAnsi);
                chosen.push_back(text);
            }
            return true;
        }
        VCommandMgr commands;
        std::vector<std::string> chosen;
    } root;
    VCommand* font = root.commands.NewCommand(13, Str("Font"));
    for (int16_t id : { 410, 411 }) {
        SCOPED_TRACE(id);
        // 411 is the FONT description, whose menu has list kind 1 and is compared with
        // GetFontNames(true); 410 has kind 0 and the other list.
        const bool firstList = id == 411;
        const std::vector<std::string>& names = system.GetFontNames(firstList);
        // The second row is the one chosen, so both lists need at least two names.
        ASSERT_GE(names.size(), 2u);
        // Drops the font chosen in the first pass, so that it cannot be taken for the second
        // pass's choice.
        font->ClearValue(nullptr, false);
        root.chosen.clear();
        auto* button = new VMenuButton(&root, nullptr, owned.get(), id, 0);
        auto* menu = dynamic_cast<VFontMenu*>(button->GetMenu());
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(firstList ? 1 : 0, menu->GetListKind());
        EXPECT_TRUE(menu->IsSmallFont());
        button->SetPosition(10, 10, 0);
        int32_t px, py;
        button->GetPopUpPoint(&px, &py);
        menu->Build(nullptr, true);
        const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(menu->GetNative(), px, py, menu);
        menu->ReleaseNative();
        // One row for each name; rows[1] and names[1] therefore stand for the same font.
        ASSERT_EQ(names.size(), rows.size());
        SDL_Event e {};
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.x = (rows[1].left + rows[1].right) / 2;
        e.motion.y = (rows[1].top + rows[1].bottom) / 2;
        InjectEvent(e);
        SDL_Event up {};
        up.button.type = SDL_MOUSEBUTTONUP;
        up.button.button = SDL_BUTTON_LEFT;
        up.button.state = SDL_RELEASED;
        up.button.x = e.motion.x;
        up.button.y = e.motion.y;
        InjectEvent(up);
        VClic click(5, 5, 0, false, false, false, false, false, 1, 0);
        EXPECT_TRUE(button->MouseDown(click));
        // Searches the list and does not ask for a single entry, so the parent may be told more
        // than once for one choice.
        EXPECT_NE(std::find(root.chosen.begin(), root.chosen.end(), names[1]), root.chosen.end());
        EXPECT_EQ(0, button->CurrentState());
        HostDisplayFlushMessages();
        delete button;
    }
    owned.reset();
    gMemoryMgr->DisposeHandle(image);
    gSystem = savedSystem;
    ReleaseMenuResources();
    HostDisplayStop();
}

// A painter that drew text on its window and then in its offscreen buffer left its first
// font selected into the window's device, so the font was never deleted and cairo's
// font caches found it alive when they were reset at the process's end (an abort).
// The scenario as it was met: a button drawn while the display runs, then the display
// stopped and everything ended as the fixture ends it.
TEST_F(ButtonsTest, AProcessThatDrewThroughAWindowAndStoppedTheDisplayExitsCleanly)
{
    // The child inherits unwritten output and std::exit would write it a second time, so the
    // buffers are emptied before the fork.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        // _exit leaves without running destructors; the parent sees status 3 and reports that as a
        // failure.
        if (HostDisplayStart(HostDisplayOptions { true, 800, 600 }) != 0)
            _exit(3);
        HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true);
        HostDisplayFlushMessages();
        VStr<255> title = Str("Draw me");
        VPainter* painter = window->GetPainter();
        auto* b = new VPushButton(window, painter, nullptr, &title, 10);
        window->ReleasePainter();
        b->SetPosition(10, 10, 0);
        b->Invalidate(kInvalImmediate);
        Redraw();
        HostDisplayFlushMessages();
        // The display stops while the window still exists, which is the order that led to the
        // abort.
        HostDisplayStop();
        // Called by hand because std::exit does not return to the test runner, so the fixture is
        // not ended for the child in the usual way. The parent's copy of the window is untouched
        // and ends normally.
        TearDown();
        std::exit(0); // the static destructors run
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // An abort ends the child by a signal, so WIFEXITED is false and the signal's number is
    // printed.
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // The exit status has a meaning only for a process that exited by itself.
    if (WIFEXITED(status)) {
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}

TEST_F(ButtonsTest, ClonesOfAGroupFormTheirOwnChainUnderTheirNewParentAndKeepTheValues)
{
    std::vector<VPushButton*> buttons;
    for (int32_t i = 0; i < 3; ++i) {
        auto* b = new VPushButton(window);
        b->BindCommand(10 + i);
        b->SetPosition(10 + 70 * i, 10, 0);
        b->SetSize(60, 20, 0);
        buttons.push_back(b);
    }
    for (size_t i = 0; i + 1 < buttons.size(); ++i) {
        buttons[i]->SetNextInGroup(buttons[i + 1]);
        buttons[i + 1]->SetPreviousInGroup(buttons[i]);
    }
    for (VPushButton* b : buttons)
        b->SetGroupCommand(20);
    // The second button is on, neither the first nor the last, so a clone that reset the group to
    // either end would be noticed.
    Command(20)->SetLong(nullptr, 11, false);
    Command(10)->SetLong(nullptr, 0, false);
    Command(11)->SetLong(nullptr, 1, false);
    Command(12)->SetLong(nullptr, 0, false);

    // The clones get a parent of their own, so their chain can be told from that of the originals,
    // which stay directly in the window.
    auto* copies = new VView(window, VRect(0, 0, 300, 60));
    std::vector<VPushButton*> clones;
    for (VPushButton* b : buttons)
        clones.push_back(static_cast<VPushButton*>(b->Clone(copies, 0)));
    copies->SetPosition(0, 100, 0); // below the originals, clones and all
    for (size_t i = 0; i < clones.size(); ++i) {
        SCOPED_TRACE(i);
        // Compares the pointers: clones share the group command with the originals and do not get
        // a copy.
        EXPECT_EQ(Command(20), clones[i]->GetGroupCommand());
        EXPECT_EQ(i == 0 ? nullptr : clones[i - 1], clones[i]->GetPreviousInGroup());
        EXPECT_EQ(i + 1 == clones.size() ? nullptr : clones[i + 1], clones[i]->GetNextInGroup());
        // The originals' chain is untouched.
        EXPECT_EQ(i + 1 == buttons.size() ? nullptr : buttons[i + 1], buttons[i]->GetNextInGroup());
    }
    // Cloning changed no value: the second button is still the one that is on.
    EXPECT_EQ(11, Command(20)->GetLong());
    EXPECT_EQ(0, Command(10)->GetLong());
    EXPECT_EQ(1, Command(11)->GetLong());
    EXPECT_EQ(0, Command(12)->GetLong());

    // A clone's group tracking walks the clones: pressed on the first clone, released there.
    Click(clones[0], 3);
    // The group goes from 11 to 10, so there is one notice. As the commands are shared, the
    // originals' values change with it.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>> { { 20, 10 } }), window->sent);
    EXPECT_EQ(1, Command(10)->GetLong());
    EXPECT_EQ(0, Command(11)->GetLong());

    // A clone that goes leaves a closed chain behind.
    delete clones[1];
    EXPECT_EQ(clones[2], clones[0]->GetNextInGroup());
    EXPECT_EQ(clones[0], clones[2]->GetPreviousInGroup());
}

TEST_F(ButtonsTest, ADefaultButtonsTitleIsDrawnInItsOwnFontKind)
{
    VStr<255> title = Str("Save all");
    auto* b = new VPushButton(window, nullptr, nullptr, &title, 10);
    b->SetPosition(10, 10, 0);
    b->SetSize(120, 24, 0);
    b->SetLook(4); // the look whose font kinds 2 and 3 differ
    Command(10)->SetLong(nullptr, 0, false);
    int32_t ox, oy;
    b->GetWindowOrigin(&ox, &oy);
    // Leaves out 3 pixels on each side of the 120 x 24 button, so a change at the edge alone
    // cannot make the two lists differ.
    auto titlePixels = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 3; y < 21; ++y)
            for (int x = 3; x < 117; ++x)
                pixels.push_back(PortPixel(ox + x, oy + y));
        return pixels;
    };
    Redraw();
    const std::vector<uint32_t> plain = titlePixels();
    b->SetDefault(true);
    Redraw();
    EXPECT_NE(plain, titlePixels());
    // Going back has to give the first pixels again, which ties the difference to the default flag
    // and not to drawing a second time.
    b->SetDefault(false);
    Redraw();
    EXPECT_EQ(plain, titlePixels());
}
