// The program entry of 7q: it joins the shell's parts together and hands over to
// WinMain, which runs until the user (or a quit signal) ends the program.
//
// Start-up order: the toolbox layer (WinMain, then StartToolboxLayer), the security
// manager, the class framework, the global initialisation, the outer loop. Shut-down
// runs the other way: the globals, the framework, then the toolbox layer (WinMain).
#include "app/ApplicationStart.h"
#include "app/GlobalInit.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProgramEntry.h"
#include "app/Scheduler.h"
#include "app/ShellServices.h"
#include "app/ToolboxStart.h"
#include "engine/EngineStart.h"
#include "framework/core/VFramework.h"
#include "toolbox/Layer.h"

#include <cstdio>
#include <cstring>

namespace {

void StartFrameworkWithoutEngine()
{
    // No engine yet: framework calls of engine services answer "not served".
    StartFramework(nullptr);
}

void WireProgram()
{
    gProgramEntryHooks.RunApplication = RunApplication;

    ApplicationHooks& app = TheApplicationHooks();
    app.startToolboxLayer = StartToolboxLayer;
    app.startFramework = StartFrameworkWithoutEngine;
    app.globalInit = GlobalInit;
    app.shutDownExtras = ReleaseGlobals;
    app.stopFramework = StopFramework;

    InstallProcessGlobals();
    InstallProcessLaunch();
    StartEngineCore();

    SchedulerHooks& scheduler = TheSchedulerHooks();
    // A process that quits the program: the same shut-down as after the outer loop.
    scheduler.shutDown = ShutDownApplication;
    scheduler.saveFramePosition = SaveFramePosition;

    gShellServices.GetKeyInterruptProcess = [] { return Sched().keyInterruptProcess; };
    gShellServices.SetKeyInterruptProcess = [](int16_t process) { Sched().keyInterruptProcess = process; };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", SevenQVersionText());
        return 0;
    }
    std::printf("%s\n", SevenQVersionText());
    std::fflush(stdout);
    WireProgram();
    return WinMain(argc, argv);
}
