// The program's whole run as main starts it: the shell's parts joined together
// (WireProgram), then WinMain until the user or a quit signal ends it.
//
// Start-up order: the toolbox layer (WinMain, then StartToolboxLayer), the program's
// resource files, the security manager, the class framework, the global
// initialisation, the outer loop. Shut-down runs the other way: the globals, the
// framework, the resource files, then the toolbox layer (WinMain).
#include "app/ProgramMain.h"

#include "app/ApplicationFolders.h"
#include "app/ApplicationStart.h"
#include "app/ApplicationWindowLoop.h"
#include "app/CharacterOrder.h"
#include "app/ClipboardBridge.h"
#include "app/DesignWindowRegistry.h"
#include "app/EngineDispatch.h"
#include "app/EventLog.h"
#include "app/FrameWindow.h"
#include "app/GlobalInit.h"
#include "app/HelpMenu.h"
#include "app/ProcessEnd.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessWindows.h"
#include "app/ProgramEntry.h"
#include "app/RecentDatabases.h"
#include "app/Scheduler.h"
#include "app/Semaphores.h"
#include "app/StandardMenuBars.h"
#include "app/StartupDatabase.h"
#include "app/SupportServices.h"
#include "app/services/SettingsServices.h"
#include "support/services/ShellServices.h"
#include "app/ToolboxStart.h"
#include "framework/core/VFramework.h"
#include "host/DialogProvider.h"
#include "toolbox/Layer.h"
#include "toolbox/Text.h"

#include <cstdio>
#include <cstring>
#include <string>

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

// The dialogs' Mac Roman text as UTF-8, for the lines the headless dialogs print.
std::string MacRomanToUtf8(const std::string& text)
{
    return TbMacRomanToUtf8(text.data(), text.size());
}

} // namespace

void WireProgram(const std::vector<UpperLayer>& upper)
{
    UpperLayers() = upper;
    DialogSetEchoConverter(MacRomanToUtf8);
    gProgramEntryHooks.RunApplication = RunApplication;
    gProgramEntryHooks.StartClipboardBridge = StartClipboardBridge;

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
    // Once it is open, the main process serves the window: the menu bar and what
    // framework windows take.
    InstallApplicationWindowLoop();
    InstallSupportServices();
    InstallSettingsServices();
    InstallCharacterOrder();
    InstallRecentDatabases();
    InstallEventLog();
    InstallApplicationFolders();
    InstallStandardMenuBars();
    InstallHelpMenu();
    InstallDesignWindowRegistry();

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

namespace {

void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: 7q [--keep-indexes] [--check-structure] [--web-port PORT] [DATABASE.7QB | DATA.7QD]\n"
                 "       7q [--web-port PORT] --new DATABASE.7QB\n"
                 "       7q [--web-port PORT] --demo DATABASE.7QB\n"
                 "       7q --help | --version\n"
                 "\n"
                 "  DATABASE.7QB   opens the structure file (its resource file .7QR beside it)\n"
                 "  DATA.7QD       opens the data file with the structure its preferences name\n"
                 "  --new FILE     makes a new database FILE (opens it when it exists); refuses\n"
                 "                 when its .7QR or .7QD is already there\n"
                 "  --demo FILE    makes the demo database FILE (table Contacts, its forms and\n"
                 "                 records) when it does not exist, and opens it\n"
                 "  --keep-indexes answers the re-index question as with Option held: the\n"
                 "                 indexes are kept (the Designer or the Administrator only)\n"
                 "  --check-structure checks the structure as it opens (before the log-in, so\n"
                 "                 nothing is repaired); the log goes beside it, the verdict to\n"
                 "                 the error stream when no dialog is shown\n"
                 "  --web-port PORT starts the database's web server for this run, listening on\n"
                 "                 PORT (1 to 65535); a port that cannot be opened is told on the\n"
                 "                 error stream and the program goes on without the server\n"
                 "  --help         prints this text\n"
                 "  --version      prints the version\n"
                 "\n"
                 "One database is named at most, and never by an empty name: anything else is\n"
                 "refused with status 2.\n"
                 "\n"
                 "A copy started while another runs from the same folder hands its database over\n"
                 "to the running one, prints what it did, and ends.\n"
                 "\n"
                 "environment:\n"
                 "  SEVENQ_HEADLESS=1   no window; dialogs are answered Cancel and what they say\n"
                 "                      goes to the error stream\n"
                 "  SEVENQ_DEBUG=1      debugging lines on the error stream (the low-memory region)\n"
                 "  SEVENQ_NO_PICTURES=1   no picture library: PNG, JPEG, GIF and BMP pictures are\n"
                 "                      neither imported nor exported\n"
                 "  DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER   the display (none: headless)\n"
                 "  XDG_CONFIG_HOME     settings (7Q/ below it; 7Q.INI, 7QDEBUG.INI)\n"
                 "  XDG_CACHE_HOME, XDG_DATA_HOME   caches and the program's own data\n"
                 "  XDG_RUNTIME_DIR     the private folder of the single-instance socket\n"
                 "  HOME                the fallback of the folders above\n"
                 "\n"
                 "A database that does not open is told on the error stream (\"7q: cannot open\n"
                 "FILE: reason\") and the exit status is 1; a wrong option gives status 2.\n");
}

} // namespace

int ProgramMain(int argc, char** argv, const std::vector<UpperLayer>& upper)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", SevenQVersionText());
        return 0;
    }
    // One run opens one database: the first named (or the one --new or --demo makes);
    // a second one would be left unopened without a word.
    std::string database;
    auto takeDatabase = [&](const std::string& name) {
        if (name.empty()) {
            std::fprintf(stderr, "7q: an empty name names no database\n");
            PrintUsage(stderr);
            return false;
        }
        if (!database.empty()) {
            std::fprintf(stderr, "7q: one database at a time: %s and %s were both named\n", database.c_str(),
                         name.c_str());
            PrintUsage(stderr);
            return false;
        }
        database = name;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // Headless, the Option key of the re-index question (read by the data file's dialogs).
        if (argument == "--keep-indexes" || argument == "--check-structure")
            continue;
        if (argument == kWebPortSwitch) {
            if (i + 1 >= argc || WebPortValue(argv[i + 1]) == 0) {
                std::fprintf(stderr, "7q: --web-port needs a port number from 1 to 65535\n");
                PrintUsage(stderr);
                return 2;
            }
            ++i;
            continue;
        }
        if (argument == "--new" || argument == "--demo") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "7q: %s needs the name of the structure file to make\n", argument.c_str());
                PrintUsage(stderr);
                return 2;
            }
            if (!takeDatabase(argv[i + 1]))
                return 2;
            ++i;
            continue;
        }
        // "-" alone and "--" are no options either; anything else that starts with one is.
        if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "7q: unknown option %s\n", argument.c_str());
            PrintUsage(stderr);
            return 2;
        }
        if (argument.empty() || argument[0] != '-')
            if (!takeDatabase(argument))
                return 2;
    }
    std::printf("%s\n", SevenQVersionText());
    std::fflush(stdout);
    WireProgram(upper);
    return WinMain(argc, argv);
}
