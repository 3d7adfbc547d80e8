// The program's real start on a new database ("7q --new"), headless, driven as a
// person drives the window: mouse and keys injected as the display delivers them, the
// screen read back. Each step waits in the main fiber's event wait until what it
// looks at has happened, then checks and injects the next input; the run ends through
// the program's own Quit.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProcessTable.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VMenuBar.h"
#include "framework/windows/VWindow.h"
#include "framework/views/VFrameTextEdit.h"
#include "host/DialogProvider.h"
#include "toolbox/Layer.h"
#include "host/Display.h"
#include "host/Menus.h"
#include "host/SystemColors.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>

#include <cstring>
#include <memory>

namespace {

using namespace dbrun;
using testsupport::ChildReport;
using testsupport::ColorAt;

using steprun::gNext;
using steprun::gSteps;
using steprun::SteppingWait;

using testsupport::InjectClick;
using testsupport::InjectKey;
using testsupport::InjectMotion;

using steprun::CentreX;
using steprun::CentreY;
using steprun::MenuRows;
using steprun::Title;

// The pixels of a rectangle that differ between two screens.
int Differing(cairo_surface_t* a, cairo_surface_t* b, int right, int bottom)
{
    int n = 0;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < right; ++x)
            n += testsupport::PixelAt(a, x, y) != testsupport::PixelAt(b, x, y);
    return n;
}

using WindowRunTest = DatabaseRunFixture;

// The standard bar shows along the top; a press on its first title opens the menu
// and a release on an item runs its command; Escape closes a menu and the screen is as
// it was; File's Quit ends the program.
TEST_F(WindowRunTest, TheMenuBarIsDrawnPullsDownAndRunsItsCommands)
{
    newDatabase = true;
    quitAfterMain = false;
    eventWait = SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        static cairo_surface_t* before = nullptr; // the screen once the strip showed
        auto shown = std::make_shared<testsupport::PresentedScreens>();
        const uint32_t menuColour = gdi::GetSysColor(gdi::COLOR_MENU);
        gSteps = {
            { [&] {
                 cairo_surface_t* s = HostDisplayScreenSurface();
                 TbRect r {};
                 return s && MainMenuBarTitleRect(0, &r) && ColorAt(s, TbDesktopRect().right - 3, 3) == menuColour;
             },
                [&] {
                    cairo_surface_t* s = HostDisplayScreenSurface();
                    std::string titles;
                    int32_t inked = 0, count = 0;
                    for (int16_t i = 1; TbMenu* m = TbMenuAtIndex(i); ++i, ++count) {
                        titles += std::string(m->title.size() == 1 ? "*" : m->title) + " ";
                        const TbRect r = Title(i - 1);
                        int ink = 0;
                        for (int y = r.top + 2; y < r.bottom - 2; ++y)
                            for (int x = r.left; x < r.right; ++x)
                                ink += ColorAt(s, x, y) != menuColour;
                        inked += ink > 10;
                        if (i > 1) {
                            EXPECT_EQ(Title(i - 2).right, r.left) << "titles follow each other";
                        }
                    }
                    ChildReport("titles", titles);
                    ChildReport("inked", inked == count);
                    before = testsupport::CopyOfSurface(s);
                    // The first title ("7Q"): pressed and released there, then its first
                    // item clicked.
                    const TbRect first = Title(0);
                    InjectClick(CentreX(first), CentreY(first));
                    const gdi::RECT about = MenuRows(0)[0];
                    InjectMotion(about.left + 20, (about.top + about.bottom) / 2);
                    InjectClick(about.left + 20, (about.top + about.bottom) / 2);
                    shown->Clear();
                } },
            { [] { return DialogScript().LastFormName() == "About"; },
                [&] {
                    const DialogVariables& v = DialogScript().LastFormVariables();
                    ChildReport("about", v.count("vVersion") ? v.at("vVersion") : std::string("none"));
                    cairo_surface_t* s = HostDisplayScreenSurface();
                    bool opened = false;
                    const TbRect first = Title(0);
                    for (size_t i = 0; i < shown->Count(); ++i)
                        opened = opened
                            || (ColorAt(shown->Shown(i), first.left + 2, 3) == gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)
                                && ColorAt(shown->Shown(i), first.left + 10, kTbMenuBarHeight + 4) != 0xFFFFFFu);
                    ChildReport("opened", opened);
                    ChildReport("left after a choice", Differing(before, s, 400, 300));
                    // Opened again, and closed with Escape.
                    shown->Clear();
                    InjectClick(CentreX(first), CentreY(first));
                    InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                } },
            { [&] { return shown->Count() >= 2 && HostDisplayMessageCount() == 0; },
                [&] {
                    ChildReport("left after Escape", Differing(before, HostDisplayScreenSurface(), 400, 300));
                    ChildReport("open then", Differing(before, shown->Shown(0), 400, 300) > 0);
                    // File, then its last item, Quit.
                    const TbRect file = Title(1);
                    const gdi::RECT quit = MenuRows(1).back();
                    InjectClick(CentreX(file), CentreY(file));
                    InjectMotion(quit.left + 20, (quit.top + quit.bottom) / 2);
                    InjectClick(quit.left + 20, (quit.top + quit.bottom) / 2);
                } },
        };
        gNext = 0;
        const int code = Run([] {});
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    EXPECT_EQ(out.Text("titles"), "* File Edit Design Mode Tools Windows Help ") << "the design bar, Help last";
    EXPECT_TRUE(out.Bool("inked")) << "every title's text is on the screen";
    EXPECT_EQ(out.Text("about"), std::string("Version ") + (SevenQVersionText() + 3)) << "command 1/1 showed the About box";
    EXPECT_TRUE(out.Bool("opened")) << "the menu showed below its highlighted title";
    EXPECT_EQ(out.Int("left after a choice"), 0);
    EXPECT_TRUE(out.Bool("open then"));
    EXPECT_EQ(out.Int("left after Escape"), 0);
    EXPECT_EQ(out.Int("steps"), 3);
    EXPECT_EQ(out.Int("code"), 0) << "Quit ended the program";
}

// A window whose commands are its own, recording what its controls send.
class CommandWindow : public VWindow {
public:
    CommandWindow() : VWindow(static_cast<VObject*>(nullptr), 5, false, false, false) { }
    ~CommandWindow() override { Close(); }
    VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        if (code > 0)
            sent.push_back(code);
        return VWindow::Notify(sender, code, data);
    }
    VCommandMgr commands;
    std::vector<int32_t> sent;
};

// Clicks and keys reach a framework window the main process shows: its push button
// sends its command, what is typed after a click in its edit box is the box's text,
// and Control-Q is the File menu's Quit.
TEST_F(WindowRunTest, ClicksAndKeysReachAFrameworkWindow)
{
    newDatabase = true;
    quitAfterMain = false;
    eventWait = SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        static CommandWindow* window = nullptr;
        static VPushButton* button = nullptr;
        static VEditBox* edit = nullptr;
        auto screenPoint = [](VFrame* f) {
            int32_t x = 0, y = 0;
            f->GetScreenOrigin(&x, &y);
            return std::pair<int, int> { x + f->GetWidth() / 2, y + f->GetHeight() / 2 };
        };
        gSteps = {
            { [] { return window != nullptr; },
                [&] {
                    auto [x, y] = screenPoint(button);
                    InjectClick(x, y);
                } },
            { [] { return !window->sent.empty(); },
                [&] {
                    ChildReport("sent", window->sent);
                    auto [x, y] = screenPoint(edit);
                    InjectClick(x, y);
                    for (const char* c : { "a", "b", "c" }) {
                        InjectKey(SDL_KEYDOWN, SDLK_a + (c[0] - 'a'), c);
                        InjectKey(SDL_KEYUP, SDLK_a + (c[0] - 'a'));
                    }
                } },
            { [] { return edit->GetEditor() != nullptr && edit->GetEditor()->GetWholeText() == u"abc"; },
                [] {
                    ChildReport("typed", true);
                    // Control held down while Q is pressed (its release would come
                    // before the program reads the key).
                    InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    InjectKey(SDL_KEYDOWN, SDLK_q);
                } },
        };
        gNext = 0;
        const int code = Run([] {
            window = new CommandWindow();
            for (int32_t id : { 10, 20 })
                window->commands.NewCommand(id, VStr<255>());
            VStr<255> title;
            title.FromCString("Press", kCharSetAnsi);
            button = new VPushButton(window, nullptr, nullptr, &title, 10);
            button->SetPosition(20, 20, kInvalNone);
            button->SetSize(100, 24, kInvalNone);
            edit = new VEditBox(window, nullptr, nullptr, 0, 20);
            edit->SetPosition(20, 70, kInvalNone);
            edit->SetSize(200, 22, kInvalNone);
            window->SetPosition(100, 120, kInvalNone);
            window->SetSize(300, 200, kInvalNone);
            window->SetShown(true);
        });
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    EXPECT_EQ(out.Text("sent"), "10");
    EXPECT_TRUE(out.Bool("typed"));
    EXPECT_EQ(out.Int("steps"), 3);
    EXPECT_EQ(out.Int("code"), 0) << "Control-Q quit";
}

} // namespace
