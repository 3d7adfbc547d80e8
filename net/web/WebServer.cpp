/*
 * Runs the web server from its listener to the end of each answered request. StartWebServer
 * launches RunWebListener, which passes accepted connections to GiveConnectionToWebProcess; that
 * wakes an idle pooled process, starts a new one, or answers 503 and closes. RunWebConnection
 * repeats ServeRequest while the connection is kept, then waits in the pool for another. The
 * processes take turns by yielding and share plain variables without locks, so what is written
 * before a yield or a launch, and in which order, matters. Connections go through a plug-in's
 * transport when there is one, otherwise through the network component.
 */
#include "net/web/WebServer.h"

#include "app/ApplicationStart.h"
#include "app/EventLog.h"
#include "app/ProcessLaunch.h"
#include "net/transport/CryptoBridge.h"
#include "app/ProgramEntry.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "net/services/WebServerServices.h"
#include "net/transport/NetComponentHost.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebFolder.h"
#include "net/web/WebLog.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebProcessPool.h"
#include "net/web/WebResponses.h"
#include "net/web/WebSettings.h"
#include "plugins/gateway/PluginWebHooks.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"


#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Both arrays are length-prefixed: the first byte counts those that follow. The marker is the 4
// bytes CR LF CR LF, the blank line that ends a request head.
const uint8_t kHeadMarker[] = { 4, '\r', '\n', '\r', '\n' };
const uint8_t kServiceName[] = { 3, 'w', 'e', 'b' };
constexpr char kBadRequest[] = "HTTP/1.0 400 Bad request";
constexpr char kHeadTooLarge[] = "The request head is too large.";
constexpr char kRequestLineTooLong[] = "The requested URL is too long.";

// Struct of the one hand-over to a process being created: read in its first slice.
struct HandOff {
    // True only between the launch and the new process's copy. GiveConnectionToWebProcess reads it
    // after LaunchProcess returns to learn whether the connection was taken.
    bool valid = false;
    uint32_t connection = 0;
    int16_t component = 0;
    uint32_t peer = 0;
    uint32_t local = 0;
};
// A single slot is enough because it is filled right before a launch and invalidated right after
// it, so no later process can pick up an old connection.
HandOff gHandOff;

// Administrator events of the server (3 started, 4 stopped).
void LogWebEvent(int event)
{
    const DatabaseContext& c = TheDatabaseContext();
    // Any value but 3 is logged as a stop. The event carries the structure's name, or an empty
    // text when no database is open.
    LogEvent(event == 3 ? kEventWebServerStarted : kEventWebServerStopped,
             { EventArgument::Text(c.open ? c.structureName : std::string()) });
}

void AlertItem(int16_t list, int16_t item)
{
    Str255 text = {};
    TbStringListGetItem(text, list, item);
    AlertDialog(text);
}

// The text names the port ("%1") the listener could not open.
void AlertListenFailed(int32_t port)
{
    // Byte 0 of the string is its length, so the text starts at item + 1. Only the first "%1" is
    // replaced: with port 8080, "port %1" becomes "port 8080". A text without it is shown
    // unchanged.
    Str255 item = {};
    TbStringListGetItem(item, kWebListenFailedList, kWebListenFailedItem);
    std::string text(reinterpret_cast<const char*>(item + 1), item[0]);
    if (const size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, std::to_string(port));
    AlertDialogText(text);
}

bool ApplicationQuits() { return Sched().quit || Sched().quitAll != 0; }

bool OwnAbort()
{
    // Code running without a task record counts as not aborted.
    const taskuser* me = CurrentTaskUser();
    return me && me->abortRequested != 0;
}

// The plug-in transport's entries wait, yielding, while their status stays positive.
void WaitStatus(int32_t& status)
{
    // Callers start the status at 1 and hand its address to the plug-in, so their variable must
    // live until this returns. Zero or a negative value ends the wait; an entry that has already
    // set one costs no round.
    while (status > 0)
        WebWaitRound();
}

void CloseConnection(uint32_t connection, int16_t component)
{
    // The component is looked at only without a plug-in transport. There, component 0 means there
    // is nothing to close.
    if (gPluginWebHooks.HasTransport()) {
        if (gPluginWebHooks.close) {
            int32_t status = 1;
            gPluginWebHooks.close(connection, &status);
            WaitStatus(status);
        }
    } else if (component != 0) {
        NetCloseConnection(connection, component);
    }
}

void SetProcessName(ConstStringPtr name)
{
    if (taskuser* me = CurrentTaskUser()) {
        // The task's name holds at most 31 characters after its length byte: a 40-character name
        // is cut to its first 31.
        const uint8_t n = std::min<uint8_t>(name[0], 31);
        me->name[0] = n;
        std::memcpy(me->name + 1, name + 1, n);
    }
}

void SendText(WebProcess& web, const TextBuffer& text)
{
    if (text.handle && text.length > 0)
        SendRaw(*text.handle, text.length);
    // Set even when the text was empty, so an empty answer still counts as an answer and
    // WebErrorPageFor adds no page to a successful result.
    web.responseSent = 1;
}

// The head of the context's response into the process's output buffer, and sent.
void SendHeadOnly(WebProcess& web)
{
    // SendText sends the buffer's whole length, so the buffer is emptied first and the head goes
    // out alone. Status, length and other fields must be set before this call, since the head is
    // written here.
    web.output.length = 0;
    web.context->responseHeader->WriteHead(&web.output);
    SendText(web, web.output);
}

void SendErrorPageOf(int16_t page)
{
    // An installed service replaces the built-in writer. Neither result is passed on.
    if (gWebServerServices.SendErrorPage)
        gWebServerServices.SendErrorPage(page);
    else
        SendErrorPage(page);
}

void RefusalAnswer(WebProcess& web)
{
    // Cleared first because ServeRequest tests the flag twice, before and after the dispatch; left
    // set, it would bring a second refusal for the same request.
    web.refusal = 0;
    // A process already marked as ended answers with error page 50; otherwise the answer is a bare
    // 401 head.
    if (web.ended) {
        SendErrorPageOf(50);
        return;
    }
    VWebContext& cx = *web.context;
    cx.responseHeader->SetStatus(401);
    // Must come before the head is written, so that the head announces the close.
    cx.keepAliveAsked = 0;
    SendHeadOnly(web);
}

// A head past kWebHeadMaximum: 414 when its request line runs over, 431 when a header
// field does; the connection closes.
void SendHeadTooLarge(WebProcess& web, bool requestLine)
{
    VWebContext& cx = *web.context;
    cx.keepAliveAsked = 0;
    const char* text = requestLine ? kRequestLineTooLong : kHeadTooLarge;
    const int32_t length = int32_t(std::strlen(text));
    cx.responseHeader->SetStatus(requestLine ? 414 : 431);
    // The length has to be in the header before SendHeadOnly writes it, and the text follows as
    // raw bytes. An overlong URL gives status 414 with a Content-Length of 30 and then those 30
    // characters.
    cx.responseHeader->SetContentLength(length);
    cx.responseHeader->SetFieldText("Content-Type", "text/plain");
    SendHeadOnly(web);
    SendRaw(text, length);
}

void ResetBetweenRequests(WebProcess& web)
{
    // The buffers are emptied by setting their lengths to 0, not freed here. Their errors are
    // cleared too, so that a failure in one request does not carry over to the next.
    ReleaseHeldBody(web);
    web.request.length = 0;
    web.request.error = 0;
    web.output.length = 0;
    web.output.error = 0;
    web.servedContext = 0;
    web.refusal = 0;
    ClearWebAnswer(web);
    // Time-outs, settings and process type are set again for each round, so what a request changed
    // in the task record does not reach the next one.
    if (taskuser* me = CurrentTaskUser()) {
        me->timeOuts[0] = me->timeOuts[1] = 20;
        CopyWebSettings(*me);
        me->processType = kProcessTypeWeb;
    }
}

// One request of the connection, from the read of its head to the reset after it.
// Answers whether the connection is kept for another.
bool ServeRequest(WebProcess& web, ConstStringPtr idleName, bool& keepGoing)
{
    // The return value speaks for the connection, keepGoing for the process: false with keepGoing
    // true sends the process to the idle pool, and keepGoing false ends it. When the process holds
    // no connection, the reading and dispatching are skipped.
    VWebContext& cx = *web.context;
    cx.Reset();
    SetProcessName(idleName);
    web.responseSent = 0;
    web.rawStarted = 0;
    web.lastNetError = 0;
    web.refusal = 0;
    web.contextStarted = 0;
    taskuser* me = CurrentTaskUser();
    if (me)
        me->webOption = TheWebSettings().withoutContexts;
    // web.connection is zeroed before the reset at the end; this copy puts it back when the
    // connection is kept.
    const uint32_t remembered = web.connection;
    int32_t result = 0;
    bool dispatched = false;
    if (web.connection != 0) {
        // Counted before the read, so a connection that delivers no complete head is counted as
        // well.
        ++TheWebServer().requestsReceived;
        web.output.length = 0;
        // Only 0 leads to the dispatch. With any other result dispatched stays false, which rules
        // out keep-alive below and closes the connection; the two results for an oversized head
        // are answered first.
        const int32_t read = ReadRequest(kHeadMarker, kWebReadToMarker);
        if (read == 0 && web.connection != 0)
            StartLogEntry(&cx.log);
        if ((read == kWebHeadTooLarge || read == kWebRequestLineTooLong) && web.connection != 0)
            SendHeadTooLarge(web, read == kWebRequestLineTooLong);
        if (read == 0) {
            dispatched = true;
            // An unparsed request skips the URL's classification and ends in the switch's default
            // branch, which answers 400.
            if (!cx.ParseRequest())
                cx.method = kWebMethodNone;
            WebURLClass c;
            if (cx.method != kWebMethodNone) {
                Handle url = cx.GetFullURL();
                const int32_t length = url ? TbHandleGetSize(url) : 0;
                Str31 name = {};
                // The process is shown under the URL it serves, cut to the 31 characters a Str31
                // holds. An empty URL gives an empty name.
                name[0] = uint8_t(std::min<int32_t>(length, 31));
                if (name[0])
                    std::memcpy(name + 1, *url, name[0]);
                SetProcessName(name);
                c = gWebServerServices.ClassifyWebURL(url ? reinterpret_cast<const uint8_t*>(*url) : nullptr, length);
                cx.soapRequest = c.soap;
                web.servedContext = c.withoutContext ? 0 : c.servedContext;
                // Only GET and POST enter a context. For other methods servedContext stays as the
                // classification gave it.
                if ((cx.method == kWebMethodGet || cx.method == kWebMethodPost) && !c.withoutContext)
                    web.servedContext = gWebServerServices.EnterWebContext(c);
            }
            // Set by the branches that have sent a complete answer, to skip the second stage and
            // its error page.
            bool toFinish = false;
            switch (cx.method) {
            case kWebMethodGet:
                if (web.refusal)
                    RefusalAnswer(web);
                else if (web.servedContext != 0)
                    result = gWebServerServices.DispatchContextGet();
                else
                    result = gWebServerServices.DispatchGetRequest();
                break;
            case kWebMethodPost:
            case kWebMethodOther:
                if (web.refusal) {
                    RefusalAnswer(web);
                } else if (web.servedContext > 0) {
                    result = gWebServerServices.DispatchContextPost();
                } else if (cx.soapRequest) {
                    // The handler's text is taken from the process's output buffer, and is sent
                    // here only if the handler has not already answered.
                    gWebServerServices.HandleSoapRequest();
                    if (!web.responseSent)
                        SendText(web, web.output);
                    web.responseSent = 1;
                    toFinish = true;
                } else {
                    result = gWebServerServices.DispatchPostRequest();
                }
                break;
            case kWebMethodHead:
                // Cleared first, so that the head says the connection closes.
                cx.keepAliveAsked = 0;
                cx.responseHeader->SetContentLength(0);
                SendHeadOnly(web);
                toFinish = true;
                break;
            default:
                cx.keepAliveAsked = 0;
                cx.responseHeader->SetStatus(400);
                // sizeof counts the closing null, hence the minus 1: the body is 24 bytes long.
                cx.responseHeader->SetContentLength(int32_t(sizeof kBadRequest - 1));
                SendHeadOnly(web);
                SendRaw(kBadRequest, int32_t(sizeof kBadRequest - 1));
                toFinish = true;
                break;
            }
            if (!toFinish) {
                // Second stage: the dispatch succeeded and the answer itself is produced now. The
                // refusal is tested again because the flag may have been raised during the
                // dispatch.
                if ((cx.method == kWebMethodGet || cx.method == kWebMethodPost || cx.method == kWebMethodOther) &&
                    result == 0) {
                    if (web.refusal)
                        RefusalAnswer(web);
                    else if (web.servedContext != 0)
                        result = gWebServerServices.ServeContextAnswer();
                    else
                        result = gWebServerServices.ServeMethodAnswer();
                }
                // Page 0 means that none is sent. A result of 0 with nothing sent gives page 45,
                // so a request that no handler answered still gets a response.
                if (const int16_t page = WebErrorPageFor(result, web.responseSent != 0)) {
                    SendErrorPageOf(page);
                }
            }
        }
    }
    // Finish.
    cx.FinishResponse();
    // The connection is kept only if a request was dispatched, no network error occurred, the head
    // did not announce a close and the context agrees. KeepConnectionAlive stands last, so it is
    // asked only when the other conditions hold.
    bool keep = false;
    if (web.connection != 0) {
        if (dispatched)
            LogAnsweredRequest();
        // An answer that said the connection closes is followed by the close.
        keep = dispatched && web.lastNetError == 0 && !cx.closeAnnounced && cx.KeepConnectionAlive();
        if (!keep)
            CloseConnection(web.connection, web.component);
        // Cleared in either case, so the reset runs without a connection; a kept one is put back
        // afterwards.
        web.connection = 0;
    }
    // Worked out before ResetBetweenRequests, from the state this request left. A request that set
    // contextStarted also ends this process's serving.
    keepGoing = !(ApplicationQuits() || web.contextStarted || WebServerStopping() || Sched().webStop || OwnAbort());
    ResetBetweenRequests(web);
    if (keep) {
        web.connection = remembered;
        if (!keepGoing) {
            // Nobody serves it any more.
            CloseConnection(web.connection, web.component);
            web.connection = 0;
            return false;
        }
    }
    return keep;
}

bool StopAsked(const WebProcess& web)
{
    // Tests the abort of the given process record, while WebConnectionShouldStop also covers the
    // current task's own abort request.
    return ApplicationQuits() || WebServerStopping() || Sched().webStop || WebProcessAborting(web);
}

} // namespace

void CloseWebConnection(uint32_t connection, int16_t component) { CloseConnection(connection, component); }

void LogAnsweredRequest()
{
    VWebContext* cx = CurrentWebContext();
    if (cx == nullptr || !cx->log.active)
        return;
    // Completed before writing, and marked inactive after it, so a second call for the same
    // request writes nothing.
    CompleteLogEntry(&cx->log);
    if (gWebServerServices.WriteLogLine)
        gWebServerServices.WriteLogLine();
    else
        WriteLogLine(cx->log);
    cx->log.active = 0;
}

bool WebConnectionShouldStop()
{
    // May be called where no web process is attached; the general stop conditions still apply
    // there.
    const WebProcess* web = CurrentWebProcess();
    return ApplicationQuits() || WebServerStopping() || Sched().webStop || OwnAbort() ||
           (web && WebProcessAborting(*web));
}

WebServerState& TheWebServer()
{
    // Built at the first call and shared by all callers for the life of the program.
    static WebServerState state;
    return state;
}

void WebWaitRound()
{
    // Code outside any process has nothing to yield from, so it turns the scheduler itself;
    // otherwise the process it waits for would never run.
    if (CurrentProcessNumber() != 0)
        YieldProcess();
    else
        SchedulerLoop(true);
}

int16_t WebErrorPageFor(int32_t result, bool responseSent)
{
    // The first group of codes gives a page even after a response, while 0 and the default give
    // one only when nothing was sent. For example, -109 gives 51 before a response and 0 after it.
    switch (result) {
    case 0:
        return responseSent ? 0 : 45;
    case -35:
    case -43:
    case -120:
        return 45;
    case -108:
        return 46;
    case -3:
        return 48;
    case -2:
        return 52;
    default:
        // Codes from -10051 to -10001 never give a page, whether or not a response was sent.
        if (result >= -10051 && result <= -10001)
            return 0;
        return responseSent ? 0 : 51;
    }
}

void ReadWebServerProperties()
{
    WebServerState& s = TheWebServer();
    uint8_t prefs[kPrefsHeaderSize] = {};
    // When the resource can't be read, the port and the start flag keep their earlier values.
    if (ReadResourceData(kPrefsResType, 0, prefs, kPrefsHeaderSize, true) == noErr) {
        uint16_t port = 0;
        std::memcpy(&port, prefs + kPrefsWebPortOffset, 2);
        s.webPort = port;
        s.startAtOpen = prefs[kPrefsStartWebOffset] != 0 ? 1 : 0;
    }
    // Read last so that it overrides the stored port. A port on the command line also turns on the
    // start at opening.
    if (const int32_t port = CommandLineWebPort(); port > 0) {
        s.webPort = port;
        s.startAtOpen = 1;
    }
}

bool StartWebServer(bool atOpen)
{
    WebServerState& s = TheWebServer();
    ReadWebServerProperties();
    s.requestsReceived = 0;
    s.startTime = TbClockGet();
    s.contextsStarted = s.spareCounter = s.failedWebLogins = s.highestProcessCount = 0;
    // Not starting because the settings don't ask for it counts as success. The statistics have
    // been reset by then.
    if (atOpen && !s.startAtOpen)
        return true;
    bool result = false;
    // With a listener already there nothing is launched, and the answer depends on its listen
    // result.
    if (s.listenerProcess != 0) {
        result = s.listenResult == 0;
    } else {
        LoadWebSettings();
        // The web folder before the first request can ask for it (made when missing).
        ApplyWebFolderSetting(true);
        s.componentAvailable = 0;
        s.webComponent = FindNetComponent(kNetTcpComponentId);
        if (s.webComponent == 0 && !gPluginWebHooks.HasTransport()) {
            // A missing network component is told only on an explicit start; at opening the
            // function just returns false.
            if (!atOpen)
                AlertItem(kWebNoComponentList, 1);
        } else {
            s.componentAvailable = 1;
            s.listenerProcess = 0;
            Str255 name = {};
            TbStringListGetItem(name, kWebNetworkList, kWebListenerNameItem);
            const int16_t n = LaunchProcess(RunWebListener, 1, kWebListenerStack, name, false, -10);
            if (n != 0) {
                SetProcessType(n, kProcessTypeWeb);
                // The listener sets this variable once it runs. Waiting in rounds gives it the
                // turns it needs to get there.
                while (s.listenerProcess == 0)
                    WebWaitRound();
                result = true;
            }
        }
        if (result)
            s.serverRunning = 1;
    }
    if (result)
        result = s.listenResult == 0;
    // A failed listen leaves the listener process running, so it is stopped here before the user
    // is told. The result is then cleared so that the next start is not judged by it.
    if (s.listenResult != 0) {
        StopWebServer();
        AlertListenFailed(s.listenPort);
        s.listenResult = 0;
    }
    // The encrypted port is told only when there was a certificate to serve it with.
    if (result && s.secureListenResult != 0 && IsCryptoLibraryLoaded() && IsWebSSLEnabled() &&
        access(CertificatePath().c_str(), R_OK) == 0 && access(PrivateKeyPath().c_str(), R_OK) == 0)
        AlertListenFailed(TheWebSettings().sslPort);
    s.secureListenResult = 0;
    return result;
}

void RunWebListener()
{
    WebServerState& s = TheWebServer();
    // Gives the launcher a turn before the set-up begins.
    YieldProcess();
    // A stop request left from an earlier run would end the loops below at once.
    Sched().webStop = false;
    OpenWebLog();
    ResetWebCache();
    LogWebEvent(3);
    WebServerStopping() = false;
    const taskuser* me = CurrentTaskUser();
    const int16_t self = me ? me->processNumber : 0;
    // Evaluated anew at every turn of the loops. It does not test WebServerStopping: a stop
    // reaches the listener through webStop, a quit or its own abort.
    auto ends = [] { return ApplicationQuits() || OwnAbort() || Sched().webStop; };
    // The transport must also offer an accept entry; without one the network component listens.
    if (gPluginWebHooks.HasTransport() && gPluginWebHooks.accept) {
        Sched().webHookInstalled = true;
        s.listenerProcess = self;
        Sched().webListener = CurrentProcessNumber();
        while (!ends()) {
            uint32_t connection = 0;
            int32_t status = 1;
            gPluginWebHooks.accept(&connection, &status);
            WaitStatus(status);
            // Without a connection the loop yields, so an accept that fails at once does not keep
            // the other processes from running.
            if (status == 0 && connection != 0)
                GiveConnectionToWebProcess(connection);
            else
                YieldProcess();
        }
        Sched().webHookInstalled = false;
    } else {
        // -1 marks a listener that is still being set up: no longer 0, but not yet running for
        // GetWebServerStatistics, which wants a positive number.
        s.listenerProcess = -1;
        // Port 0 leaves the component's own port in place.
        if (s.webPort > 0)
            NetSetWebPort(s.webPort);
        NetSetWebAddress(TheWebSettings().listeningAddress);
        // Heads are read by the component's own polls before a connection process
        // takes the connection: they have 'keTI' seconds from their first byte.
        NetSetHeadTimeout(TheWebSettings().keepAliveTimeout);
        // Read back from the component, so that the alert names the port actually used, also when
        // none was set above.
        s.listenPort = NetWebPort();
        s.listenResult = NetListen(kServiceName, s.webComponent);
        s.secureListenResult = NetEncryptedListenerResult();
        s.listenerProcess = self;
        Sched().webListener = CurrentProcessNumber();
        while (!ends()) {
            YieldProcess();
            // listenerConnection holds the component's number, and a non-zero value announces a
            // connection. It is cleared only after the hand-over, because
            // GiveConnectionToWebProcess reads it and its values; webListenerBusy is set for that
            // time.
            if (Sched().listenerConnection != 0) {
                Sched().webListenerBusy = true;
                GiveConnectionToWebProcess(0);
                Sched().listenerConnection = 0;
                Sched().webListenerBusy = false;
            }
        }
        NetStopListening(kServiceName, s.webComponent);
    }
    // 0 tells StartWebServer that no listener exists, so a later start launches a new one.
    s.listenerProcess = 0;
    Sched().webListener = 0;
    Sched().webStop = false;
    WebServerStopping() = false;
    // A connection accepted meanwhile has nobody to serve it.
    if (Sched().pendingWebRequest != 0) {
        NetCloseConnection(uint32_t(Sched().pendingWebValues[0]), Sched().pendingWebRequest);
        Sched().pendingWebRequest = 0;
    }
    LogWebEvent(4);
    if (IsWebLogOpen()) {
        FlushWebLog(true);
        CloseWebLog();
    }
    ClearWebCache(&TheWebCache());
    gWebServerServices.UnloadISAPIExtensions();
}

bool GiveConnectionToWebProcess(uint32_t given)
{
    // The argument counts only with a plug-in transport, which gives no component or addresses.
    // Otherwise the scheduler's listener values hold the connection, the peer address and the
    // local address, in that order.
    const bool plugin = gPluginWebHooks.HasTransport();
    SchedulerGlobals& g = Sched();
    const uint32_t connection = plugin ? given : uint32_t(g.listenerValues[0]);
    const int16_t component = plugin ? 0 : g.listenerConnection;
    const uint32_t peer = plugin ? 0 : uint32_t(g.listenerValues[1]);
    const uint32_t local = plugin ? 0 : uint32_t(g.listenerValues[2]);
    bool isGiven = false;
    if (!WebServerStopping()) {
        WebProcess* idle = FindOldestIdleWebProcess();
        // The cap limits new processes: a process waiting in the pool always takes
        // the connection.
        const bool canStart = CanStartWebProcess();
        if (idle) {
            idle->connection = connection;
            idle->component = component;
            idle->clientAddress = peer;
            idle->serverAddress = local;
            // Cleared after the connection's fields are in place: this is the flag the pooled
            // process waits on, and 0 tells it to serve.
            idle->idle = 0;
            SetProcessType(idle->processNumber, kProcessTypeWeb);
            isGiven = true;
        } else if (canStart) {
            // Filled before the launch, since the new process copies it in its first slice.
            gHandOff = HandOff { true, connection, component, peer, local };
            const uint8_t noName[] = { 0 };
            const int16_t n =
                LaunchProcess(RunWebConnection, 1, GetProcessStackSize(kWebProcessStackKind), noName, false, -10);
            // Taken in the new process's first slice; not taken means not started.
            isGiven = n != 0 && !gHandOff.valid;
            gHandOff.valid = false;
            if (n != 0)
                SetProcessType(n, kProcessTypeWeb);
        }
    }
    // Reached when the server is stopping, when no process is idle and none may start, or when the
    // launch failed. The client gets a 503 and the connection ends here, as nobody else owns it.
    if (!isGiven) {
        SendBusyResponse(connection, component);
        CloseConnection(connection, component);
    }
    return isGiven;
}

void SendBusyResponse(uint32_t connection, int16_t component)
{
    Handle page = TbResourceGet(kHtmlResourceType, kWebBusyPage);
    // Locked because body points straight into the handle's memory, which must not move while the
    // buffer grows.
    if (page)
        TbHandleLock(page);
    const int32_t pageSize = page ? TbHandleGetSize(page) : 0;
    const void* body = pageSize > 0 ? static_cast<const void*>(*page) : kWebBusyFallback;
    // The length of what is sent, also for the fallback text.
    const int32_t bodySize = pageSize > 0 ? pageSize : int32_t(std::strlen(kWebBusyFallback));
    TextBuffer out;
    TextBufferInit(&out, false, false);
    // The caller is often the listener, which may have no web process with a response header; the
    // head is then written by hand.
    WebProcess* web = CurrentWebProcess();
    if (web && web->context && web->context->responseHeader) {
        VHTTPHeader& h = *web->context->responseHeader;
        h.SetStatus(503);
        h.SetContentLength(bodySize);
        h.SetFieldText("Content-Type", "text/html");
        h.WriteHead(&out);
    } else {
        // The connection is closed after it.
        const std::string head = std::string("HTTP/1.0 503 Service Unavailable\r\n") + kWebServerLine +
                                 "\r\nContent-Length: " + std::to_string(bodySize) +
                                 "\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";
        TextBufferAppend(&out, head.data(), int32_t(head.size()));
    }
    TextBufferAppend(&out, body, bodySize);
    // If memory ran out while the answer was built, nothing is sent rather than a part of it. Head
    // and body share one buffer and go out in one send.
    if (out.handle && out.error == 0) {
        if (gPluginWebHooks.HasTransport()) {
            int32_t status = 1;
            gPluginWebHooks.send(connection, *out.handle, out.length, &status);
            WaitStatus(status);
        } else if (component != 0) {
            NetSend(connection, *out.handle, out.length, component);
        }
    }
    FreeTextBuffer(&out);
    if (page)
        TbHandleUnlock(page);
}

void RunWebConnection()
{
    // Copied and released before anything can yield: the launcher takes a slot that is still valid
    // for a process that did not start, and then closes the connection.
    HandOff h = gHandOff;
    gHandOff.valid = false;
    WebProcess* web = AttachWebProcess(h.connection, h.component, h.peer, h.local);
    const taskuser* me = CurrentTaskUser();
    web->processNumber = me ? me->processNumber : 0;
    web->webProcess = 1;
    web->ended = 0;
    web->idle = 0;
    web->servedContext = -2;
    CopyWebFolder(*web);
    bool endCall = true;
    // A hook that answers -1 to the start is not called at the end either.
    if (gPluginWebHooks.processHook) {
        if (gPluginWebHooks.processHook(kWebProcessStarts, web->processNumber) == -1)
            endCall = false;
    } else {
        YieldIfSliceOver();
    }
    Str255 idleName = {};
    TbStringListGetItem(idleName, kWebNetworkList, kWebIdleNameItem);
    YieldProcess();
    const int16_t entry = CurrentProcessNumber();
    for (;;) {
        bool keepGoing = true;
        // Each turn serves one request; the loop ends once the connection is closed.
        while (ServeRequest(*web, idleName, keepGoing)) {
        }
        const WebSettings& s = TheWebSettings();
        // With enough processes already idle this one ends instead of joining them. If
        // mostIdleProcesses is 5 and 5 are waiting, it leaves.
        if (!keepGoing || CountIdleWebProcesses() >= s.mostIdleProcesses)
            break;
        SetProcessName(idleName);
        bool woken = false;
        while (!StopAsked(*web)) {
            // From here GiveConnectionToWebProcess can pick this process. The growing idleClock
            // value orders the waiting processes, so the smallest idleSince is the one that has
            // waited longest.
            web->idle = 1;
            web->idleSince = ++TheWebServer().idleClock;
            WaitOnFlag(&web->idle);
            // The wait is limited so that the stop conditions and the pool's size are looked at
            // again even when no connection comes. Delay and flag are removed afterwards, so they
            // don't hold up later yields.
            DelayProcess(entry, kWebIdleWaitTicks);
            YieldProcess();
            DelayProcess(entry, 0);
            WaitOnFlag(nullptr);
            if (web->idle == 0) {
                // A new connection: its keep-alive count starts again, whether it is
                // encrypted is asked again, and it idles no longer than the settings
                // say (the context set it for the first).
                web->context->requestCount = 0;
                web->context->secureAsked = 0;
                web->context->secure = 0;
                if (web->connection != 0 && !gPluginWebHooks.HasTransport())
                    NetSetConnectionTimeout(web->connection, TheWebSettings().keepAliveTimeout);
                woken = true;
                break;
            }
            // Shrinks the pool one process at a time: with 3 to keep and 4 idle, the first to get
            // here leaves and the others then count 3 and stay. With 0 to keep, a process leaves
            // after one wait without a connection.
            if (CountIdleWebProcesses() > s.keptIdleProcesses || s.keptIdleProcesses == 0)
                break;
        }
        // Takes the process out of the pool before it leaves, so that no connection is given to it
        // any more.
        web->idle = 0;
        if (!woken || StopAsked(*web))
            break;
    }
    // Still set when a connection was handed over but a stop was asked before it could be served.
    if (web->connection != 0) {
        CloseConnection(web->connection, web->component);
        web->connection = 0;
    }
    web->ended = 1;
    if (IsWebLogOpen())
        FlushWebLog(true);
    if (endCall && gPluginWebHooks.processHook)
        gPluginWebHooks.processHook(kWebProcessEnds, web->processNumber);
    // Comes last, since the steps above still use the process record.
    DetachWebProcess();
}

void GetWebServerStatistics(int32_t* hits, int32_t* elapsed)
{
    const WebServerState& s = TheWebServer();
    // Both 0 and the set-up value -1 count as not running, and the figures are then 0. Either
    // pointer may be null when that figure is not wanted.
    const bool running = s.listenerProcess > 0;
    if (hits)
        *hits = running ? int32_t(s.requestsReceived) : 0;
    if (elapsed)
        *elapsed = running ? int32_t(TbClockGet() - s.startTime) : 0;
}
