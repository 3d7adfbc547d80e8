// The frame window driven headless through the display's InjectEvent.
#include "app/FrameWindow.h"

#include "app/ProcessWindows.h"

#include "app/ApplicationStart.h"
#include "app/ProgramEntry.h"
#include "app/Scheduler.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Traps.h"
#include "toolbox/Windows.h"

#include "tests/support/OffscreenDisplay.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

class FrameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostInputReset();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true), 0);
        TbEntryResetAll();
        InstallFrameWindow();
        TbEventsFlush(kEveryEvent, 0);
        m_opened.clear();
        TheFrameServices().openDocument = [this](const std::string& path) { m_opened.push_back(path); };
    }
    void TearDown() override
    {
        TheFrameServices() = FrameServices {};
        TbEventsSetSource(nullptr);
        TbEventsFlush(kEveryEvent, 0);
        TbEntryResetAll();
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        HostDisplayStop();
        HostInputReset();
    }
    static void Button(uint32_t type, uint8_t button, int x, int y)
    {
        SDL_Event e {};
        e.button.type = type;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        InjectEvent(e);
    }
    static void Motion(int x, int y, uint32_t buttons)
    {
        SDL_Event e {};
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = buttons;
        InjectEvent(e);
    }
    static void Window(uint8_t event)
    {
        SDL_Event e {};
        e.window.type = SDL_WINDOWEVENT;
        e.window.event = event;
        InjectEvent(e);
    }
    std::vector<std::string> m_opened;
};

TEST_F(FrameWindowTest, InputBecomesLayerEvents)
{
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 50, 60);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 50, 60);
    SDL_Event text {};
    text.text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "q");
    InjectEvent(text);

    TbEventRecord e {};
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    TbEventRecord copy = e;
    EXPECT_EQ(copy.what, kEventMouseDown);
    EXPECT_EQ(copy.where.h, 50);
    EXPECT_EQ(copy.where.v, 60);
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    copy = e;
    EXPECT_EQ(copy.what, kEventMouseUp);
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    copy = e;
    EXPECT_EQ(copy.what, kEventKeyDown);
    EXPECT_EQ(copy.message & 0xFF, uint32_t('q'));
    EXPECT_FALSE(TbEventGetNext(kEveryEvent, &e));
    copy = e;
    EXPECT_EQ(copy.what, kEventNull);
}

TEST_F(FrameWindowTest, FocusChangesBecomeSuspendAndResume)
{
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    std::vector<uint32_t> messages;
    TbEventRecord e {};
    while (TbEventGetNext(1u << kEventOperatingSystem, &e)) {
        uint32_t message = e.message;
        messages.push_back(message);
    }
    EXPECT_EQ(messages, (std::vector<uint32_t> { kOsSuspendResumeMessage, kOsSuspendResumeMessage | kOsResumeBit }));
}

TEST_F(FrameWindowTest, ADroppedFileOpensAsADocument)
{
    char path[] = "/tmp/some base.7QB";
    SDL_Event e {};
    e.drop.type = SDL_DROPFILE;
    e.drop.file = path;
    InjectEvent(e);
    FramePumpEvents(0);
    EXPECT_EQ(m_opened, std::vector<std::string> { "/tmp/some base.7QB" });
}

TEST_F(FrameWindowTest, AnotherCopysDocumentsOpenButNotItsOptions)
{
    HostMessage m;
    m.message = kHostMsgInstanceActivate;
    m.texts = { "--new", "/tmp/a.7QB", "", "/tmp/b.7QD" };
    HostDisplayPostMessage(m);
    FramePumpEvents(0);
    EXPECT_EQ(m_opened, (std::vector<std::string> { "/tmp/a.7QB", "/tmp/b.7QD" }));
}

TEST_F(FrameWindowTest, ControlAndTheRightButtonDragAWindow)
{
    TbWindow* w = TbWindowNew({ 100, 100, 200, 300 }, nullptr, true, false, false, 0, true);
    ASSERT_NE(w, nullptr);
    HostInputSetKey(kHostKeyControl, true);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 150, 150);
    Motion(170, 190, SDL_BUTTON_RMASK);
    FramePumpEvents(0);
    EXPECT_EQ(w->bounds.left, 120);
    EXPECT_EQ(w->bounds.top, 140);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 170, 190);
    Motion(300, 300, 0);
    FramePumpEvents(0);
    EXPECT_EQ(w->bounds.left, 120); // released: no more moving
    EXPECT_EQ(FrameDragWindow(), nullptr);
    EXPECT_EQ(TbEventCount(), 0); // a right drag is no layer event
}

TEST_F(FrameWindowTest, ClosingTheFrameAsksToQuit)
{
    Window(SDL_WINDOWEVENT_CLOSE);
    ProgramEntry().logOffRequested = false;
    Sched().quitAll = 0;
    FramePumpEvents(0);
    // The close is a quit request of the application, not a log-off.
    EXPECT_FALSE(ProgramEntry().logOffRequested);
    HostMessage logOff;
    logOff.message = kHostMsgQueryEndSession;
    logOff.lParam = kHostEndSessionLogOff;
    HostDisplayPostMessage(logOff);
    FramePumpEvents(0);
    EXPECT_TRUE(ProgramEntry().logOffRequested);
    EXPECT_EQ(Sched().quitAll, 1);
    ProgramEntry().logOffRequested = false;
    Sched().quitAll = 0;
}

TEST_F(FrameWindowTest, TerminationSignalsTakeTheLogOffPath)
{
    for (int signal : { SIGTERM, SIGHUP }) {
        ProgramEntry().logOffRequested = false;
        Sched().quitAll = 0;
        ASSERT_EQ(HostSignalsInstall(), 0);
        raise(signal);
        FramePumpEvents(0);
        EXPECT_TRUE(ProgramEntry().logOffRequested) << signal;
        EXPECT_EQ(Sched().quitAll, 1);
        HostSignalsRemove();
        HostClearQuitRequest();
    }
    ProgramEntry().logOffRequested = false;
    Sched().quitAll = 0;
}

} // namespace

namespace {

TEST(FrameHitTest, FixedSizesLoseTheirSizingEdges)
{
    struct Case {
        int16_t hit;
        bool fixedWidth, fixedHeight;
        int16_t expected;
    };
    for (Case c : { Case { kHitLeft, true, false, kHitNowhere }, Case { kHitTopLeft, true, false, kHitTop },
                    Case { kHitBottomRight, true, false, kHitBottom }, Case { kHitTop, false, true, kHitNowhere },
                    Case { kHitBottomLeft, false, true, kHitLeft }, Case { kHitTopRight, false, true, kHitRight },
                    Case { kHitTopLeft, true, true, kHitNowhere }, Case { kHitCaption, true, true, kHitCaption },
                    Case { kHitRight, false, false, kHitRight } })
        EXPECT_EQ(NarrowHitTest(c.hit, c.fixedWidth, c.fixedHeight), c.expected) << c.hit;
}

TEST(FrameTrackSizes, TheFormsLimitsPlusMarginsWithinTheScreen)
{
    TbWindow* w = TbWindowNewLayer({ 40, 10, 140, 210 }, nullptr, true, false, false, 0, true);
    ProcessWindowEntry* e = RegisterProcessWindow(kWindowKindDocument, w, 1, 0);
    ASSERT_NE(e, nullptr);
    e->minWidth = 100;
    e->maxWidth = 400;
    e->minHeight = 50;
    e->maxHeight = 2000;
    TrackSizes t = WindowTrackSizes(w, 6, 30, 1024, 768);
    EXPECT_EQ(t.minWidth, 106);
    EXPECT_EQ(t.maxWidth, 406);
    EXPECT_EQ(t.minHeight, 80);
    EXPECT_EQ(t.maxHeight, 768); // limited by the screen
    t = WindowTrackSizes(w, 3, 3, 1024, 768); // equal margins count as 8
    EXPECT_EQ(t.minWidth, 108);
    SizeProcessWindowWithin(w, 900, 10);
    EXPECT_EQ(w->bounds.right - w->bounds.left, 400);
    EXPECT_EQ(w->bounds.bottom - w->bounds.top, 50);
    ResetProcessWindows();
    TbWindowDisposeLayer(w);
}

} // namespace

namespace {

// On a real SDL window (the offscreen driver): input pushed to SDL reaches the layer's
// queue, and a cursor set is kept.
class FrameOffscreen : public testsupport::OffscreenDisplayTest {};

TEST_F(FrameOffscreen, SdlInputReachesTheLayer)
{
    ASSERT_EQ(HostDisplayStart(), 0);
    ASSERT_FALSE(HostDisplayIsHeadless());
    HostInputReset();
    ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 320, 200 }, "7Q", true), 0);
    TbEntryResetAll();
    InstallFrameWindow();
    HostDisplayPump(0);
    HostDisplayFlushMessages();
    TbEventsFlush(kEveryEvent, 0);

    SDL_Event e {};
    e.button.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = 12;
    e.button.y = 34;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    TbEventRecord got {};
    bool found = false;
    for (int i = 0; i < 10 && !found; ++i)
        found = TbEventWaitNext(1u << kEventMouseDown, &got, 6, nullptr);
    ASSERT_TRUE(found);
    TbPoint where = got.where;
    EXPECT_EQ(where.h, 12);
    EXPECT_EQ(where.v, 34);

    TbCursor cross {};
    cross.data[7] = 0xFFFF;
    cross.mask[7] = 0xFFFF;
    cross.hotSpot = { 7, 7 };
    TbCursorSet(&cross); // the offscreen driver has no cursors: it is recorded only
    EXPECT_EQ(TbCursorCurrent().data[7], 0xFFFF);

    TbEventsSetSource(nullptr);
    TbEntryResetAll();
    HostDisplayStop();
    HostInputReset();
}

} // namespace
