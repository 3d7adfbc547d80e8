// The frame window's tool bar: its heights by kind, the menu buttons laid out from the
// icon lists of the current menu bar, a click posted to the front window's process as
// a 'Tool' mouse-down, a removal asked by another process, the strip drawn on the
// headless screen above the client area, and the form tool bar's posts.
#include "tests/forms/windows/ProgramWindowsFixture.h"
#include "tests/support/ScreenSupport.h"

#include "forms/windows/FormToolBar.h"
#include "forms/windows/ToolBar.h"
#include "framework/windows/EventServices.h"
#include "framework/windows/WindowsStart.h"
#include "host/Display.h"
#include "language/code/CommandTips.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ticks.h"

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using progwin::ProgramWindowsFixture;

uint32_t Code(const char* s)
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

Handle IconList(const std::vector<std::pair<int16_t, int16_t>>& pairs)
{
    Handle h = TbHandleNew(int32_t(2 + 4 * pairs.size()));
    const int16_t count = int16_t(pairs.size());
    std::memcpy(*h, &count, 2);
    for (size_t i = 0; i < pairs.size(); ++i) {
        std::memcpy(*h + 2 + 4 * i, &pairs[i].first, 2);
        std::memcpy(*h + 4 + 4 * i, &pairs[i].second, 2);
    }
    return h;
}

TbMenu* Menu(int16_t id, int items)
{
    const uint8_t title[] = { 1, 'M' };
    TbMenu* m = TbMenuNew(id, title);
    for (int i = 0; i < items; ++i) {
        const uint8_t text[] = { 1, uint8_t('a' + i) };
        TbMenuAppend(m, text);
    }
    TbMenuInsert(m, 0);
    return m;
}

uint32_t gTicks = 1000;
uint32_t TestTicks() { return gTicks; }

class ToolBarTest : public ProgramWindowsFixture {
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        TbTicksSetSource(TestTicks);
        StartToolBar();
        first_ = Launch(); // process 1, the main process here
        other_ = Launch();
    }
    void TearDown() override
    {
        delete bar_;
        StopToolBar();
        TbMenuBarClear();
        for (TbMenu* m : menus_)
            TbMenuDispose(m);
        TbTicksSetSource(nullptr);
        ProgramWindowsFixture::TearDown();
    }
    // Two menus of the bar: 2501 with pairs for items 1, 0 (no button) and 2, 2502
    // with items 1 and 2; a window of the other process in front (kind 2).
    void MakeMenuBar()
    {
        In(other_, [&] {
            front_ = NewAppWindow(TbRect { 200, 100, 400, 400 }, false, nullptr, true, 8, 1, nullptr, -1, true, 0);
        });
        // The menu list shown now is the front window's process's.
        menus_.push_back(Menu(2501, 3));
        menus_.push_back(Menu(2502, 2));
        bar_ = new ToolBar7Q();
        bar_->SetShowInApplication(true, false);
        bar_->MenuToolBar().SetItemIcon(2501, IconList({ { 1, 5 }, { 0, 5 }, { 2, 5 } }));
        bar_->MenuToolBar().SetItemIcon(2502, IconList({ { 1, 5 }, { 2, 5 } }));
        bar_->UpdateKind();
        ASSERT_EQ(bar_->Kind(), 2);
        ASSERT_NE(bar_->Window(), nullptr);
    }
    std::vector<TbEventRecord> Taken(int16_t n)
    {
        // The system's own kinds come only to the every-event mask, which also makes the
        // pending updates into events: those are passed over.
        std::vector<TbEventRecord> out;
        for (int i = 0; i < 100; ++i) {
            V7QEvent* e = PeekOrTakeProcessEvent(n, kEveryEvent, true);
            if (!e)
                break;
            const uint16_t what = e->What();
            if (what != kEventNull && what != kEventActivate && what != kEventWindowActivation && what != kEventUpdate)
                out.push_back(e->Record());
            if (what == kEventUpdate)
                if (TbWindow* w = TbWindowFromId(e->Message()))
                    ValidateWindowRect(w, w->port.portRect);
            e->Release();
        }
        return out;
    }
    TbEventRecord Press(int16_t h, int16_t v)
    {
        TbEventRecord e {};
        e.what = kEventMouseDown;
        e.where = TbPoint { v, h };
        return e;
    }

    int16_t first_ = 0, other_ = 0;
    ToolBar7Q* bar_ = nullptr;
    TbWindow* front_ = nullptr;
    std::vector<TbMenu*> menus_;
};

TEST_F(ToolBarTest, HeightsFollowTheKind)
{
    EXPECT_EQ(ToolBar7Q::GetHeight(-1), 0) << "no tool bar";
    const struct {
        int16_t kind, height;
    } cases[] = { { 0, 55 }, { 1, 55 }, { 2, 30 }, { 3, 0 }, { -2, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(ToolBar7Q::GetHeight(c.kind), c.height) << c.kind;
    ToolBar7Q bar;
    EXPECT_EQ(ToolBar7Q::GetHeight(-1), 0) << "made, nothing shown yet";
}

TEST_F(ToolBarTest, ButtonsAreLaidOutFromTheIconListsOfTheBar)
{
    MakeMenuBar();
    struct Want {
        int16_t menu, item, left, right;
        uint8_t shown;
    };
    // 26 wide, the next 25 further; item 0 adds 4 and no button; 7 between menus.
    const Want want[] = { { 2501, 1, 0, 26, 1 }, { 2501, 0, 0, 0, 0 }, { 2501, 2, 29, 55, 1 },
                          { 2502, 1, 61, 87, 1 }, { 2502, 2, 86, 112, 1 } };
    const auto& buttons = bar_->MenuToolBar().Buttons();
    ASSERT_EQ(buttons.size(), std::size(want));
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i].menu, want[i].menu);
        EXPECT_EQ(buttons[i].item, want[i].item);
        EXPECT_EQ(buttons[i].shown, want[i].shown);
        if (want[i].shown) {
            EXPECT_EQ(buttons[i].left, want[i].left);
            EXPECT_EQ(buttons[i].right, want[i].right);
        }
    }
    // A disabled item gives a disabled button that takes no click.
    TbMenuItemDisable(menus_[1], 2);
    gTicks += 31;
    bar_->MenuToolBar().RebuildIfChanged();
    EXPECT_EQ(buttons[4].enabled, 0);
    EXPECT_EQ(bar_->MenuToolBar().ButtonAt(TbPoint { 15, 100 }), -1);
    EXPECT_EQ(bar_->MenuToolBar().ButtonAt(TbPoint { 15, 70 }), 3);
}

// The mouse resting on a button of the menu bar's strip shows its item's text as a
// command tip, through the program's tip filter; between buttons no tip shows.
TEST_F(ToolBarTest, AButtonShowsItsItemsTextAsATipWhenTheMouseRestsOnIt)
{
    MakeMenuBar();
    const uint8_t text[] = { 12, 'F', 'i', 'n', 'd', ' ', 'R', 'e', 'c', 'o', 'r', 'd', 's' };
    TbMenuItemSetText(menus_[1], 2, text);
    SetTipsOn(true);
    const TbRect strip = bar_->Window()->bounds;
    auto rest = [&](int16_t h, int16_t v) {
        TbEventRecord idle {};
        idle.what = kEventNull;
        idle.where = TbPoint { int16_t(strip.top + v), int16_t(strip.left + h) };
        TipWindowEventFilter(idle); // the mouse comes to the point
        gTicks += kTipRestTicks + 1;
        TipWindowEventFilter(idle); // and stays there
    };
    struct Case {
        const char* what;
        int16_t h, v;
        const char* tip; // null: none
    };
    const Case cases[] = {
        { "between the menus' buttons", 57, 15, nullptr },
        { "below the tip rectangle of 2502/2", 95, 24, nullptr },
        { "on 2502/2", 95, 15, "Find Records" },
        { "on 2501/1", 10, 10, "a" },
    };
    for (const Case& c : cases) {
        rest(c.h, c.v);
        TbWindow* tip = TipWindow();
        if (!c.tip) {
            EXPECT_EQ(tip, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(tip, nullptr) << c.what;
        ConstStringPtr shown = TipShownText();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown + 1), shown[0]), c.tip) << c.what;
        HideCommandTip(false);
    }
    // The form tool bar's kinds show no menu tips.
    bar_->SetKind(0);
    rest(95, 15);
    EXPECT_EQ(TipWindow(), nullptr);
}

TEST_F(ToolBarTest, AReleasedClickPostsTheCommandToTheFrontWindowsProcessAndOneOutsidePostsNothing)
{
    MakeMenuBar();
    Taken(other_);
    Taken(first_);
    // Without a held button the press counts as released where it began.
    EXPECT_TRUE(bar_->HandleMouseDown(Press(70, 20 + 15)));
    std::vector<TbEventRecord> posted = Taken(other_);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(uint16_t { posted[0].what }, kEventMouseDown);
    EXPECT_EQ(uint32_t { posted[0].message }, kToolMessage);
    EXPECT_EQ(uint32_t { posted[0].when }, uint32_t(2502) << 16 | 1u) << "menu * 65536 + item";
    EXPECT_EQ(posted[0].where.h, -1);
    EXPECT_EQ(posted[0].where.v, -1);
    EXPECT_TRUE(Taken(first_).empty());

    const struct {
        const char* what;
        int16_t h, v;
    } outside[] = { { "between buttons of the hidden pair", 27, 35 }, { "past the last button", 300, 35 },
                    { "above the hit rectangle", 10, 20 + 3 } };
    for (const auto& c : outside) {
        bar_->HandleMouseDown(Press(c.h, c.v));
        EXPECT_TRUE(Taken(other_).empty()) << c.what;
    }
    EXPECT_FALSE(bar_->HandleMouseDown(Press(300, 300))) << "not in the tool bar";
}

TEST_F(ToolBarTest, RemoveFromAnotherProcessHidesAtOnceAndProcessOneRemovesIt)
{
    MakeMenuBar();
    EXPECT_EQ(ClientAreaShift(), 30);
    EXPECT_EQ(GetMainWindowContentRect().top, kTbMenuBarHeight + 30) << "the client area lies below the strip";
    Taken(first_);
    In(other_, [&] { bar_->Remove(); });
    ASSERT_NE(bar_->Window(), nullptr) << "only process 1 takes it down";
    EXPECT_FALSE(bar_->Window()->visible);
    std::vector<TbEventRecord> posted = Taken(first_);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(uint16_t { posted[0].what }, kEventApplication);
    EXPECT_EQ(uint32_t { posted[0].message }, kChangeToolBarEvent);
    EXPECT_EQ(uint32_t(uint16_t(posted[0].where.v)) << 16 | uint16_t(posted[0].where.h), 2u);
    bar_->HandleApplicationEvent(kChangeToolBarEvent, 2);
    EXPECT_EQ(bar_->Window(), nullptr);
    EXPECT_EQ(bar_->Kind(), -1);
    EXPECT_EQ(ClientAreaShift(), 0) << "the height is given back";
}

// The strip on the headless screen, read back from a PNG: its lines, the face, the
// separator between the menus' groups, the hovered button's frame at its place, and
// the program window below it.
TEST_F(ToolBarTest, TheMenuStripIsDrawnAboveTheClientArea)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
    TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    MakeMenuBar();
    TbWindow* strip = bar_->Window();
    EXPECT_EQ(strip->bounds.top, kTbMenuBarHeight);
    EXPECT_EQ(strip->bounds.bottom - strip->bounds.top, 30);
    bar_->MenuToolBar().HoverAt(TbPoint { 15, 70 }); // the fourth button
    bar_->Draw();
    TbWindowsMarkScreenChanged();
    TbWindowsComposite(HostDisplayScreenSurface());
    testsupport::TempDir dir;
    const auto png = dir.path() / "strip.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* shot = testsupport::LoadPngArgb(png);
    ASSERT_NE(shot, nullptr);
    auto at = [&](int x, int y) { return testsupport::PixelAt(shot, x, kTbMenuBarHeight + y) & 0xFFFFFF; };
    const uint32_t dark = 0x404040, white = 0xFFFFFF;
    EXPECT_EQ(at(500, 0), dark) << "the dark line along the top";
    EXPECT_EQ(at(500, 1), white) << "the white line below it";
    EXPECT_EQ(at(500, 29), dark) << "the dark line along the bottom";
    const uint32_t face = at(500, 15);
    EXPECT_NE(face, dark);
    EXPECT_NE(face, white);
    // The separator in the middle of the gap between 55 and 61.
    EXPECT_EQ(at(58, 15), dark);
    EXPECT_EQ(at(59, 15), white);
    EXPECT_EQ(at(40, 15), face) << "no separator between buttons of one menu";
    // The hovered button (61 to 86, rows 3 to 28): light top-left, dark bottom-right.
    EXPECT_EQ(at(61, 10), white);
    EXPECT_EQ(at(85, 10), dark);
    EXPECT_EQ(at(70, 27), dark);
    EXPECT_EQ(at(35, 27), face) << "a button that is not hovered has no frame";
    // The front window's content lies below the strip.
    EXPECT_GE(front_->bounds.top - kTbTitleBarHeight, strip->bounds.bottom);
    cairo_surface_destroy(shot);
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

// The form tool bar's click handler: the code each action value posts, to whom, with
// which argument; both action variables are reset after every click.
TEST_F(ToolBarTest, TheFormToolBarPostsTheCodeOfTheClickedButton)
{
    TbWindow* explorer = nullptr;
    In(first_, [&] {
        explorer = NewAppWindow(TbRect { 200, 100, 400, 400 }, false, nullptr, true, 8, 1, nullptr, -1, true, 0);
        AttachWindowKind(explorer, Code("EXPL"));
    });
    TheExplorerPageOfWindow() = [](TbWindow*) -> int16_t { return 2; };
    struct Case {
        const char* what;
        bool userPage;
        const char* object;
        int32_t action;
        const char* code; // null: nothing
        uint32_t argument;
    };
    const Case cases[] = {
        { "new with the explorer on its forms page", false, "btnTBDV1", 1, "NWFM", 0 },
        { "compile", false, "btnTBDV10", 10, "COMP", 1 },
        { "open", false, "btnTBDV2", 2, "OPEN", 0 },
        { "mode pop-up: user", false, "popMode", 602, "USMD", 0 },
        { "object library posts nothing", false, "btnNewObject", 102, nullptr, 0 },
        { "an unknown value", false, "btnX", 77, nullptr, 0 },
        { "the search button", false, "BtnTBsearch", 0, "GBSR", 0 },
        { "an empty search field", false, "SearchField", 0, nullptr, 0 },
        { "the search pop-up's own button", false, "BtnTBsearchPopup", 0, nullptr, 0 },
        { "query by example on the user page", true, "popQuery", 702, "QYBE", 0 },
        { "show all", true, "btnTBUD8", 8, "SALL", 0 },
        { "execute method", true, "btnTBUD13", 13, "EXEM", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dial7QToolBar bar(nullptr);
        bar.OpenModeless();
        gTicks += 10;
        bar.Refresh(c.userPage);
        EXPECT_EQ(bar.PageIndicator(), c.userPage ? 1 : 0);
        Taken(first_);
        bar.SetLong(c.userPage ? "vActionUD" : "vActionDV", c.action);
        bar.OnObjectEvent(c.object, 1);
        const std::vector<TbEventRecord> posted = Taken(first_);
        if (!c.code) {
            EXPECT_TRUE(posted.empty());
        } else {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(uint16_t { posted[0].what }, kEventApplication);
            EXPECT_EQ(uint32_t { posted[0].message }, Code(c.code));
            EXPECT_EQ(uint32_t(uint16_t(posted[0].where.v)) << 16 | uint16_t(posted[0].where.h), c.argument);
        }
        EXPECT_EQ(bar.GetLong("vActionDV"), 0);
        EXPECT_EQ(bar.GetLong("vActionUD"), 0);
    }
    // A search field with text is searched for.
    Dial7QToolBar bar(nullptr);
    bar.OpenModeless();
    gTicks += 10;
    bar.Refresh(false);
    bar.SetText("SearchField", "Invoice");
    Taken(first_);
    bar.OnObjectEvent("BtnTBSearch_key13", 1);
    const std::vector<TbEventRecord> posted = Taken(first_);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(uint32_t { posted[0].message }, Code("SRCH"));
    // With no window in front, "new" posts nothing.
    In(first_, [&] { HideAndDisposeWindow(explorer); });
    Dial7QToolBar lone(nullptr);
    lone.OpenModeless();
    gTicks += 10;
    lone.Refresh(false);
    lone.SetLong("vActionDV", 1);
    lone.OnObjectEvent("btnTBDV1", 1);
    EXPECT_TRUE(Taken(first_).empty());
    EXPECT_EQ(lone.GetLong("vActionDV"), 0);
    TheExplorerPageOfWindow() = [](TbWindow*) -> int16_t { return 0; };
}

TEST_F(ToolBarTest, TheFormToolBarRefreshesAtMostEverySixTicks)
{
    Dial7QToolBar bar(nullptr);
    bar.OpenModeless();
    EXPECT_EQ(bar.PageIndicator(), -1);
    gTicks += 10;
    bar.Refresh(false);
    EXPECT_EQ(bar.PageIndicator(), 0);
    gTicks += 3;
    bar.Refresh(true);
    EXPECT_EQ(bar.PageIndicator(), 0) << "a second refresh within 6 ticks changes nothing";
    gTicks -= 5;
    bar.Refresh(true);
    EXPECT_EQ(bar.PageIndicator(), 0) << "nor one 2 ticks before the last";
    gTicks += 10;
    bar.Refresh(true);
    EXPECT_EQ(bar.PageIndicator(), 1) << "the user page once the user environment runs";
    EXPECT_EQ(bar.CurrentPage(), 2);
}

// A plug-in asks for the bar's state and hides, shows and toggles it: toggling twice
// gives the first state back, and the client area follows.
TEST_F(ToolBarTest, APluginHidesShowsAndTogglesTheBar)
{
    MakeMenuBar();
    struct Step {
        int32_t request;
        int32_t shown;
    };
    const Step steps[] = { { 2, 0 }, { 2, 1 }, { 0, 0 }, { 0, 0 }, { 5, 0 }, { 1, 1 }, { 1, 1 }, { -1, 1 } };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.request);
        PluginParamBlock set;
        set.SetInt32(kPbArg1, s.request);
        EXPECT_EQ(GatewayDispatch(kApiSetToolbar, set), 0);
        PluginParamBlock state;
        EXPECT_EQ(GatewayDispatch(kApiGetToolbarState, state), 0);
        EXPECT_EQ(state.GetInt32(kPbArg1), s.shown);
        EXPECT_EQ(state.GetInt32(kPbArg2), s.shown ? 30 : 0);
        EXPECT_EQ(ClientAreaShift(), s.shown ? 30 : 0);
    }
}

} // namespace
