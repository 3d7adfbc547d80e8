// Program windows in launched processes: a started scheduler with the process-window
// table, process records and their end, a desktop of 1024 x 768, the framework's
// resource file (the texts of the windows) and the program-window layer started.
// Work is handed to a process and run there, round after round, until it is done.
#pragma once

#include "forms/windows/ProgressWindows.h"
#include "forms/windows/WindowKinds.h"

#include "app/ProcessEnd.h"
#include "app/ProcessEvents.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessWindows.h"
#include "app/services/ProcessEndServices.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

namespace progwin {

inline std::map<int16_t, std::deque<std::function<void()>>> gWork;

inline void WorkingProcess()
{
    for (;;) {
        auto& todo = gWork[CurrentProcessNumber()];
        while (!todo.empty()) {
            auto job = std::move(todo.front());
            todo.pop_front();
            job();
        }
        YieldProcess();
    }
}

class ProgramWindowsFixture : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        ShutDownScheduler();
        gWork.clear();
        TbWindowsServeEntries();
        TbEventsServeEntries();
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, schedtest::FakeWaitNextEvent);
        InstallProcessWindows();
        InstallProcessGlobals();
        InstallProcessLaunch();
        InstallProcessEnd();
        InitScheduler();
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
        file_ = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(file_, kTbResNoFile) << path << " is shipped";
        StartWindowKinds();
        StartProgressWindows();
    }
    void TearDown() override
    {
        StopProgressWindows();
        StopWindowKinds();
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        ReleaseAllTaskUsers();
        ResetProcessWindows();
        ResetProcessEvents();
        TbEventsSetUpdateSource(nullptr);
        gWork.clear();
        OpenProgressCount() = 0;
        if (file_ != kTbResNoFile)
            TbResFileClose(file_);
        SchedulerFixture::TearDown();
    }
    int16_t Launch()
    {
        static const uint8_t name[] = { 1, 'p' };
        return LaunchProcess(WorkingProcess, 1, 256 * 1024, name, true, kProcessTypeDefault);
    }
    // Runs `job` inside process n, with as many rounds as it takes (it may yield).
    void In(int16_t n, std::function<void()> job)
    {
        bool done = false;
        gWork[n].push_back([&] {
            job();
            done = true;
        });
        for (int round = 0; round < 1000 && !done; ++round)
            Rounds(1, 0);
        ASSERT_TRUE(done) << "the work of process " << n << " did not end";
    }

    int16_t file_ = kTbResNoFile;
};

} // namespace progwin
