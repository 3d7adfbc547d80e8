/*
 * Connects the web server to the rest of the program. InstallWebServer registers plug-in selectors
 * and fills the hook tables through which menus, database opening and closing, memory shortage,
 * the settings dialog and text commands reach the web code; ReleaseWebServer takes hooks out
 * again. Nothing is loaded or started by the hook assignments themselves: opening a database calls
 * the load hook and the start hook later. Menu, plug-ins and opening share the serverRunning flag,
 * which decides between starting and stopping and picks the menu item's text.
 */
#include "net/web/WebStart.h"

#include "language/services/PictureServices.h"
#include "net/web/WebTextConversions.h"
#include "net/web/WebSettings.h"
#include "plugins/gateway/PluginApi.h"
#include "net/web/WebCommands.h"

#include "net/web/BrowserLaunch.h"
#include "net/web/CgiPrograms.h"
#include "net/web/WebStatistics.h"

#include "app/ApplicationStart.h"
#include "app/GlobalInit.h"
#include "app/ProcessLaunch.h"
#include "app/StandardMenuBars.h"
#include "app/services/MenuBarServices.h"
#include "app/services/SettingsServices.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/services/ClosingServices.h"
#include "net/services/WebHandlerServices.h"
#include "net/services/WebTextServices.h"
#include "net/transport/SoapMessageParser.h"
#include "net/web/WebPageTags.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "net/transport/ProcInfo.h"
#include "net/transport/SoapServer.h"
#include "net/services/WebServerServices.h"
#include "net/web/VWebContext.h"
#include "net/web/WebDispatch.h"
#include "net/web/WebContextForms.h"
#include "net/web/WebContexts.h"
#include "net/web/WebMethods.h"
#include "net/web/WebFolder.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebProcessPool.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "plugins/chart/ChartGraphLink.h"
#include "support/services/WebServices.h"

#include <cstring>

namespace {

constexpr int16_t kRuntimeToolsMenu = 1703;
constexpr int16_t kWebServerItem = 6;
constexpr int16_t kWebHomeItem = 7;
constexpr int16_t kWebStoppedMenuItem = 31;

// The Tools menu's web item says what choosing it does now.
void UpdateWebServerMenu()
{
    // The menu may not exist, and then there is no text to update; the server's state does not
    // depend on it.
    TbMenu* tools = KeptMenu(kRuntimeToolsMenu);
    if (tools == nullptr)
        return;
    Str255 text = {};
    TbStringListGetItem(text, kWebNetworkList,
                        TheWebServer().serverRunning != 0 ? kWebRunningMenuItem : kWebStoppedMenuItem);
    // An empty string would blank the item, so the old text stays when the list has none.
    if (text[0] != 0)
        TbMenuItemSetText(tools, kWebServerItem, text);
}

// One menu item both starts and stops, chosen by serverRunning at the moment of the click. The
// text is refreshed from that flag afterwards and not from the command given, so a start that
// failed still shows the text of a stopped server.
void WebServerCommand(int16_t item)
{
    if (item == kWebHomeItem) {
        OpenLocalWebHome();
        return;
    }
    if (item != kWebServerItem)
        return;
    // A failed start tells the user itself (no component, or the port refused).
    if (TheWebServer().serverRunning != 0)
        StopWebServer();
    else
        StartWebServer(false);
    UpdateWebServerMenu();
}

// The plug-in selectors of the web server: 172 starts it, 173 stops it; 176 answers
// the current process's two web values; 177 answers its context time-out in seconds
// (0 none) after setting it from 272 unless that is -1 (272 x 60 ticks; 0 or less: no
// time-out).
void ServeStartWebServer(PluginParamBlock&)
{
    // A start while the server runs does nothing but refresh the menu. The parameter block is not
    // written, so the plug-in gets no result through it.
    if (TheWebServer().serverRunning == 0)
        StartWebServer(false);
    UpdateWebServerMenu();
}

void ServeStopWebServer(PluginParamBlock&)
{
    if (TheWebServer().serverRunning != 0)
        StopWebServer();
    UpdateWebServerMenu();
}

void ServeWebContext(PluginParamBlock& block)
{
    const taskuser* t = CurrentTaskUser();
    // Without a current process record both values are 0, so the plug-in does not read back its
    // own arguments.
    block.SetInt32(kPbArg1, t ? t->twoValues[0] : 0);
    block.SetInt32(kPbArg2, t ? t->twoValues[1] : 0);
}

void ServeWebTimeout(PluginParamBlock& block)
{
    taskuser* t = CurrentTaskUser();
    if (t == nullptr)
        return;
    const int32_t seconds = block.GetInt32(kPbArg1);
    // Only the process's own copy changes, not the database setting. The bound is 2147483646 / 60
    // = 35791394, so the largest accepted value, 35791393, gives 2147483580 ticks and the
    // multiplication cannot overflow. 300 seconds give 18000 ticks; 0, negative and larger values
    // mean no time-out.
    if (seconds != -1)
        t->webSettings[0] = seconds > 0 && seconds < kWebNoTimeout / 60 ? seconds * 60 : kWebNoTimeout;
    const int32_t ticks = t->webSettings[0];
    // Reads back what was just stored, in whole seconds: 18000 ticks answer 300, and the
    // no-time-out value answers 0.
    block.SetInt32(kPbArg2, ticks <= 0 || ticks >= kWebNoTimeout ? 0 : ticks / 60);
}

constexpr int16_t kApiStartWebServer = 172;
constexpr int16_t kApiStopWebServer = 173;
constexpr int16_t kApiGetWebContext = 176;
constexpr int16_t kApiWebTimeout = 177;

} // namespace

// The hooks set here read the settings and the server state when they are called, so they follow a
// later load without being installed again.
void InstallWebServer()
{
    RegisterApiService(kApiStartWebServer, ServeStartWebServer);
    RegisterApiService(kApiStopWebServer, ServeStopWebServer);
    RegisterApiService(kApiGetWebContext, ServeWebContext);
    RegisterApiService(kApiWebTimeout, ServeWebTimeout);
    InstallBrowserLaunch();
    TheMenuBarServices().webServerCommand = WebServerCommand;
    // A database's closing stops the server once its closing method has run: its
    // processes end, the log is written.
    TheClosingServices().WebServerRunning = [] { return TheWebServer().serverRunning != 0; };
    TheClosingServices().StopWebServer = StopWebServer;
    GlobalInitHooksInUse().webServerDefaults = ResetWebSettings;
    // The open database's settings, and its registry of published methods.
    TheDatabaseOpenServices().LoadWebSettings = [] {
        // Runs for the database being opened: first its settings, then the registry of its
        // methods.
        LoadWebSettings();
        CreateProcInfoManager();
    };
    TheDatabaseOpenServices().StartWebServer = [] {
        // Passing true marks a start at open, while the menu and the plug-ins pass false. The
        // result is not needed here because the menu update reads the running flag.
        StartWebServer(true);
        UpdateWebServerMenu();
    };
    // When memory runs short the cache goes and the idle pooled processes end.
    gWebServices.ReleaseWebCache = PurgeWebCache;
    gWebServices.EndIdleWebProcesses = StopIdleWebProcesses;
    TheProcessLaunchServices().CopyWebSettings = CopyWebSettings;
    // Each web connection process keeps its context in a slot of its own.
    InstallWebProcessSlot();
    InstallWebDispatch();
    InstallWebMethods();
    InstallWebContexts();
    InstallWebContextForms();
    // A chart area's image on a page is the chart's own picture.
    gWebHandlerServices.ChartPicture = ChartAreaPicture;
    RegisterWebCommands();
    gPictureCommandServices.EncodeWbmp = EncodeWBMP;
    InstallWebStatistics();
    InstallSoapServer();
    InstallCgiPrograms();
    // The SOAP call a method serves, and the tags of a text, for the XML commands.
    gWebTextServices.SoapRequestText = [](int32_t selector, std::string& out) {
        // Answers false and leaves the text alone unless the current process is a web process with
        // both a SOAP call pending and a context. Selector 3 asks for the SOAPAction header; other
        // selectors get the method name.
        WebProcess* web = CurrentWebProcess();
        VWebContext* cx = CurrentWebContext();
        if (web == nullptr || web->pendingSoap == nullptr || cx == nullptr)
            return false;
        if (selector == 3) {
            // Cleared first, so text the caller left in the string cannot pass for the header.
            out.clear();
            cx->GetHeader("SOAPAction", out);
        } else {
            // The published method's own spelling; the parsed name is folded.
            const auto* cell = static_cast<const ProcInfoCell*>(web->pendingSoap->calledMethod);
            // With no published method attached to the call, the parsed name is the one left to
            // give.
            out = cell ? cell->Name() : web->pendingSoap->methodName;
        }
        return true;
    };
    gWebTextServices.ProcessTags = [](Handle text) -> Handle {
        // The tags are worked on in a copy, so the caller's text stays as it was and the answer is
        // a new handle. A null text counts as empty and gives an empty page; a null answer means
        // the copy could not be allocated.
        const int32_t size = text ? TbHandleGetSize(text) : 0;
        Handle page = TbHandleNew(size);
        if (page == nullptr)
            return nullptr;
        if (size > 0)
            std::memcpy(*page, *text, size_t(size));
        PageRecord record;
        record.included = 1;
        ProcessPageTags(page, record);
        return page;
    };

    SettingsServices& s = gSettingsServices;
    s.LoadWebSettings = LoadWebSettings;
    // After the database settings are saved, a changed web folder and cache size apply.
    s.SaveWebSettings = [] {
        // Written first and applied second. Both steps after the save act on the live settings, so
        // values set by key take effect here and not when they are typed.
        SaveWebSettings();
        ApplyWebFolderSetting(false);
        ApplyWebCacheCapacity();
    };
    s.GetWebNumber = [](uint32_t type, int16_t id) { return GetWebSettingNumber(type, id); };
    s.SetWebNumber = [](uint32_t type, int16_t id, int32_t value) { SetWebSettingNumber(type, id, value); };
    s.GetWebText = [](uint32_t type, int16_t id) { return GetWebSettingText(type, id); };
    s.SetWebText = [](uint32_t type, int16_t id, const std::string& text) { SetWebSettingText(type, id, text); };
    // The stored option says the opposite of what the dialog asks: withoutContexts 0 answers true,
    // and setting true stores 0.
    s.GetWebContextMode = [] { return TheWebSettings().withoutContexts == 0; };
    s.SetWebContextMode = [](bool keep) { TheWebSettings().withoutContexts = keep ? 0 : 1; };
    s.GetListeningAddress = [] { return TheWebSettings().listeningAddress; };
    s.SetListeningAddress = [](uint32_t address) { TheWebSettings().listeningAddress = address; };
    // Both buffers must hold 256 bytes; the sizes in the parameters are not checked by the
    // compiler.
    s.GetWebCharacterTables = [](uint8_t fromWeb[256], uint8_t toWeb[256]) {
        std::memcpy(fromWeb, TheWebSettings().fromWeb, 256);
        std::memcpy(toWeb, TheWebSettings().toWeb, 256);
    };
    // The new tables replace the live ones at once and reach the structure with the next
    // SaveWebSettings, under the ids of the character set current then.
    s.SetWebCharacterTables = [](const uint8_t fromWeb[256], const uint8_t toWeb[256]) {
        std::memcpy(TheWebSettings().fromWeb, fromWeb, 256);
        std::memcpy(TheWebSettings().toWeb, toWeb, 256);
    };
}

// Hooks go back to null or to the default their service structure has when freshly built,
// depending on whether callers test them or simply call them. A running server is not stopped
// here, and the closing hook that would stop it is removed.
void ReleaseWebServer()
{
    for (int16_t selector : { kApiStartWebServer, kApiStopWebServer, kApiGetWebContext, kApiWebTimeout })
        RegisterApiService(selector, nullptr);
    // Cleared only while it is still this file's handler, so one installed later by other code
    // survives.
    if (TheMenuBarServices().webServerCommand == WebServerCommand)
        TheMenuBarServices().webServerCommand = nullptr;
    TheClosingServices().WebServerRunning = nullptr;
    TheClosingServices().StopWebServer = nullptr;
    GlobalInitHooksInUse().webServerDefaults = nullptr;
    // A temporary, freshly built structure supplies the default for this one hook; the other hooks
    // in the table keep their values.
    TheDatabaseOpenServices().LoadWebSettings = DatabaseOpenServices {}.LoadWebSettings;
    // Comes after the load hook is replaced, since that hook is what creates the registry.
    DeleteProcInfoManager();
    TheProcessLaunchServices().CopyWebSettings = ProcessLaunchServices {}.CopyWebSettings;
    // Only the five hooks named below are put back, not the whole table, so what others set in it
    // stays.
    const WebServerServices noDispatch;
    gWebServerServices.DispatchGetRequest = noDispatch.DispatchGetRequest;
    gWebServerServices.DispatchPostRequest = noDispatch.DispatchPostRequest;
    gWebServerServices.ServeMethodAnswer = noDispatch.ServeMethodAnswer;
    gWebServerServices.SendErrorPage = noDispatch.SendErrorPage;
    gWebServerServices.ClassifyWebURL = noDispatch.ClassifyWebURL;
    UnregisterWebCommands();
    gPictureCommandServices.EncodeWbmp = nullptr;
    ReleaseWebContextForms();
    gWebHandlerServices.ChartPicture = WebHandlerServices {}.ChartPicture;
    ReleaseWebContexts();
    gWebHandlerServices.RunWebMethod = WebHandlerServices {}.RunWebMethod;
    gWebHandlerServices.RunURLMethodWithForm = WebHandlerServices {}.RunURLMethodWithForm;
    gWebHandlerServices.RunConnectionMethod = WebHandlerServices {}.RunConnectionMethod;
    ReleaseCgiPrograms();
    // Here the whole table is reset, which drops both text hooks set at installation.
    gWebTextServices = WebTextServices {};
    ResetWebFolder();
    // The settings table is shared with other parts of the dialog, so the web members are restored
    // one by one from a default copy.
    const SettingsServices none;
    SettingsServices& s = gSettingsServices;
    s.LoadWebSettings = none.LoadWebSettings;
    s.SaveWebSettings = none.SaveWebSettings;
    s.GetWebNumber = none.GetWebNumber;
    s.SetWebNumber = none.SetWebNumber;
    s.GetWebText = none.GetWebText;
    s.SetWebText = none.SetWebText;
    s.GetWebContextMode = none.GetWebContextMode;
    s.SetWebContextMode = none.SetWebContextMode;
    s.GetListeningAddress = none.GetListeningAddress;
    s.SetListeningAddress = none.SetListeningAddress;
    s.GetWebCharacterTables = none.GetWebCharacterTables;
    s.SetWebCharacterTables = none.SetWebCharacterTables;
}
