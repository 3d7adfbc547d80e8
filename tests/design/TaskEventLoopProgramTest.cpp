// A framework task's own event loop in the started program: the task's start hook
// opens a window and attaches it, the window becomes the task's process's, and what
// reaches that process for it (a press given to the display as SDL delivers it, a
// release, a key, an exposed part) reaches the window inside that process, not
// the program's loop; so do a press, its release and a typed key given to the
// display. The close box gives the window its closing notice; the task stopped from
// the main process ends its process and Stop comes back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "framework/core/VTask.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VWindow.h"
#include "host/Display.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

std::string gLog;

int16_t Here() { return CurrentProcessNumber(); }

class LoggingWindow : public VWindow {
public:
    LoggingWindow() : VWindow(nullptr, 5, false, false, true) { }
    bool DispatchClick(VClic& click) override
    {
        gLog += std::string(click.IsUp() ? "up" : "down") + "@" + std::to_string(click.x) + "," +
                std::to_string(click.y) + " in " + std::to_string(Here()) + ";";
        return true;
    }
    int32_t KeyDown(const TbEventRecord& key) override
    {
        gLog += "key " + std::string(1, char(key.message & 0xFF)) + " in " + std::to_string(Here()) + ";";
        return 1;
    }
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        if (code == kMessageNotForwarded)
            gLog += "close in " + std::to_string(Here()) + ";";
        return VWindow::Notify(sender, code, data);
    }
    void Draw(VPainter&) override { drawnIn = Here(); }
    int16_t drawnIn = 0;
};

class WindowTask : public VTask {
public:
    void Hook() override
    {
        window = new LoggingWindow;
        window->SetPosition(200, 150, 0);
        window->SetSize(240, 120, 0);
        window->SetShown(true);
        AttachWindow(window);
    }
    // The task's windows go with it, in its own process.
    void HookAfterIdle() override
    {
        DetachWindow(window);
        delete window;
        window = nullptr;
        ended = true;
    }
    LoggingWindow* window = nullptr;
    bool ended = false;
};

// Lets the other processes run until `done` holds (a bounded number of switches).
template <typename Done> bool YieldUntil(Done done)
{
    for (int i = 0; i < 5000 && !done(); ++i)
        YieldProcess();
    return done();
}

// What the display holds reaches the processes only when the scheduler polls it, which
// it does at most once a tick: lets the processes run until `done` holds or the
// display has been polled three times since (each poll routes all it holds).
template <typename Done> bool YieldUntilPolled(Done done)
{
    uint32_t last = Sched().lastPollTicks;
    for (int polls = 0; polls < 3 && !done();) {
        YieldProcess();
        if (Sched().lastPollTicks != last) {
            last = Sched().lastPollTicks;
            ++polls;
        }
    }
    return done();
}

class TaskEventLoopProgramTest : public DatabaseRunFixture {};

TEST_F(TaskEventLoopProgramTest, ATasksWindowTakesItsEventsInTheTasksProcess)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            gLog.clear();
            auto* task = new WindowTask;
            testsupport::ChildReport("started", task->StartWithStack(0));
            const int32_t process = task->GetProcess();
            testsupport::ChildReport("task process", int64_t(process));
            testsupport::ChildReport("main process", int64_t(Here()));
            if (process == 0 || !YieldUntil([&] { return task->window != nullptr; }))
                return;
            TbWindow* window = task->window->GetToolboxWindow();
            testsupport::ChildReport("owner", int64_t(ProcessOfWindow(window)));
            const ProcessWindowEntry* entry = GetProcessWindowEntry(window, false);
            testsupport::ChildReport("takes keys", entry != nullptr && entry->activatable != 0);
            // A press in the content, 30 and 20 pixels in, as the display gives it.
            testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, window->bounds.left + 30, window->bounds.top + 20);
            YieldUntilPolled([] { return gLog.find("down") != std::string::npos; });
            // The release and a key as the scheduler gives them to the task's process.
            TbEventRecord release {};
            release.what = kEventMouseUp;
            release.where = { int16_t(window->bounds.top + 20), int16_t(window->bounds.left + 30) };
            PostProcessEvent(release, int16_t(process));
            YieldUntil([] { return gLog.find("up") != std::string::npos; });
            TbEventRecord key {};
            key.what = kEventKeyDown;
            key.message = 'q';
            PostProcessEvent(key, int16_t(process));
            YieldUntil([] { return gLog.find("key") != std::string::npos; });
            testsupport::ChildReport("log", gLog);
            task->window->drawnIn = 0;
            TbWindowInvalidateRect(window, window->port.portRect);
            YieldUntil([&] { return task->window->drawnIn != 0; });
            testsupport::ChildReport("drawn in", int64_t(task->window->drawnIn));
            // A press, its release and a typed key as the display gives them.
            gLog.clear();
            testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, window->bounds.left + 40, window->bounds.top + 25);
            testsupport::InjectButton(SDL_MOUSEBUTTONUP, window->bounds.left + 40, window->bounds.top + 25);
            YieldUntilPolled([] { return gLog.find("up") != std::string::npos; });
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_w, "w");
            testsupport::InjectKey(SDL_KEYUP, SDLK_w);
            YieldUntilPolled([] { return gLog.find("key") != std::string::npos; });
            testsupport::ChildReport("display log", gLog);
            // Its close box: the window hears it is asked to close.
            gLog.clear();
            TbEventRecord press {};
            press.what = kEventMouseDown;
            press.where = { int16_t(window->bounds.top - 10), int16_t(window->bounds.left + 9) };
            TbWindow* at = nullptr;
            testsupport::ChildReport("close part", int64_t(TbWindowFindAtPoint(press.where, &at)));
            PostProcessEvent(press, int16_t(process));
            YieldUntil([] { return !gLog.empty(); });
            testsupport::ChildReport("close log", gLog);
            task->Stop();
            testsupport::ChildReport("ended", task->ended);
            testsupport::ChildReport("process after stop", int64_t(task->GetProcess()));
            testsupport::ChildReport("live after stop", LiveTaskUser(int16_t(process)) != nullptr);
            delete task;
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("started"));
    const int64_t task = out.Int("task process");
    EXPECT_NE(task, out.Int("main process"));
    EXPECT_EQ(out.Int("owner"), task) << "the attached window is the task's process's";
    const std::string in = " in " + std::to_string(task) + ";";
    EXPECT_TRUE(out.Bool("takes keys"));
    EXPECT_EQ(out.Text("log"), "down@30,20" + in + "up@30,20" + in + "key q" + in);
    EXPECT_EQ(out.Int("drawn in"), task);
    EXPECT_EQ(out.Text("display log"), "down@40,25" + in + "up@40,25" + in + "key w" + in);
    EXPECT_EQ(out.Int("close part"), kTbInGoAway);
    EXPECT_EQ(out.Text("close log"), "close" + in);
    EXPECT_TRUE(out.Bool("ended"));
    EXPECT_EQ(out.Int("process after stop"), 0);
    EXPECT_FALSE(out.Bool("live after stop"));
}

} // namespace
