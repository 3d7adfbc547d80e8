// The program's whole run as main starts it: the shell's parts joined together
// (WireProgram), then WinMain until the user or a quit signal ends it.
//
// Start-up order: the toolbox layer (WinMain, then StartToolboxLayer), the program's
// resource files, the security manager, the class framework, the global
// initialisation, the outer loop. Shut-down runs the other way: the globals, the
// framework, the resource files, then the toolbox layer (WinMain).
#include "app/ProgramMain.h"

#include "app/ApplicationStart.h"
#include "app/EngineDispatch.h"
#include "app/FrameWindow.h"
#include "app/GlobalInit.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessEnd.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessWindows.h"
#include "app/ProgramEntry.h"
#include "app/Scheduler.h"
#include "app/Semaphores.h"
#include "app/StartupDatabase.h"
#include "app/SupportServices.h"
#include "app/services/SettingsServices.h"
#include "support/services/ShellServices.h"
#include "app/ToolboxStart.h"
#include "framework/core/VFramework.h"
#include "toolbox/Layer.h"

#include <cstdio>
#include <cstring>

namespace {

void StartFrameworkWithDispatcher()
{
    // The scheduler serves the process requests; the others answer "not served"
    // until the engine takes them.
    StartFramework(HostPluginDispatcher);
}

std::vector<UpperLayer>& UpperLayers()
{
    static std::vector<UpperLayer> layers;
    return layers;
}

void ReleaseUpperLayersAndGlobals()
{
    auto& layers = UpperLayers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (it->release)
            it->release();
    ReleaseGlobals();
}

} // namespace

void WireProgram(const std::vector<UpperLayer>& upper)
{
    UpperLayers() = upper;
    gProgramEntryHooks.RunApplication = RunApplication;

    ApplicationHooks& app = TheApplicationHooks();
    app.startToolboxLayer = StartToolboxLayer;
    app.openProgramResources = OpenStartupResourceFiles;
    app.closeProgramResources = CloseStartupResourceFiles;
    app.startFramework = StartFrameworkWithDispatcher;
    app.globalInit = GlobalInit;
    app.shutDownExtras = ReleaseUpperLayersAndGlobals;
    app.stopFramework = StopFramework;

    InstallProcessGlobals();
    InstallProcessLaunch();
    InstallSemaphores();
    InstallProcessWindows();
    InstallProcessEnd();
    InstallFrameWindow();
    // The main process chooses and opens the database and logs the user in.
    InstallDatabaseOpening();
    InstallSupportServices();
    InstallSettingsServices();

    SchedulerHooks& scheduler = TheSchedulerHooks();
    // A process that quits the program: the same shut-down as after the outer loop.
    scheduler.shutDown = ShutDownApplication;
    scheduler.saveFramePosition = SaveFramePosition;

    gShellServices.GetKeyInterruptProcess = [] { return Sched().keyInterruptProcess; };
    gShellServices.SetKeyInterruptProcess = [](int16_t process) { Sched().keyInterruptProcess = process; };

    for (const UpperLayer& layer : upper)
        if (layer.wire)
            layer.wire();
}

int ProgramMain(int argc, char** argv, const std::vector<UpperLayer>& upper)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", SevenQVersionText());
        return 0;
    }
    std::printf("%s\n", SevenQVersionText());
    std::fflush(stdout);
    WireProgram(upper);
    return WinMain(argc, argv);
}
