// The web server's processes: the listener, which owns the listening socket and gives
// every accepted connection to a connection process, and the connection processes,
// which serve the requests of their connection one after the other (keep-alive) and
// then wait idle in a pool for the next. Both are language processes of the
// scheduler; they meet through plain fields (the scheduler's pending connection, a
// pooled process's connection and idle mark, the stop flags).
//
// The later parts of the web server (dispatch, contexts, SOAP, error pages) are
// reached through net/services/WebServerServices.h.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct WebProcess;

inline constexpr int32_t kWebListenerStack = 22000;
inline constexpr int16_t kWebProcessStackKind = 8;
inline constexpr int16_t kWebNetworkList = 401;
inline constexpr int16_t kWebListenerNameItem = 1;
inline constexpr int16_t kWebIdleNameItem = 26;
inline constexpr int16_t kWebRunningMenuItem = 32;
inline constexpr int16_t kWebNoComponentList = 406;
inline constexpr int16_t kWebListenFailedList = 90;
inline constexpr int16_t kWebListenFailedItem = 67;
inline constexpr int16_t kWebBusyPage = 56;
inline constexpr uint32_t kWebIdleWaitTicks = 300;
inline constexpr const char* kWebBusyFallback = "<H1>HTTP/1.0 503 Service Unavailable<H1>";
inline constexpr const char* kWebServerLine = "Server: 7Q_Netlumen_D/2004";
inline constexpr ResType kHtmlResourceType = 0x48746D6C; // 'Html'

// Process-wide state of the web server (the stopping flag is WebServerStopping(),
// the stopped flag the scheduler's webStop).
struct WebServerState {
    int16_t listenerProcess = 0; // 0 not running, -1 starting, else its process number
    int32_t listenResult = 0;
    int32_t secureListenResult = 0; // the encrypted listener's ('sslP')
    int16_t webComponent = 0;
    uint8_t componentAvailable = 0;
    uint8_t serverRunning = 0; // the menus' flag
    uint32_t requestsReceived = 0;
    uint32_t startTime = 0; // seconds
    uint32_t contextsStarted = 0;
    uint32_t spareCounter = 0;
    uint32_t failedWebLogins = 0;
    uint32_t highestProcessCount = 0;
    // The database's web port; 0 keeps the component's own (the system's choice when
    // it is 0 there). Read with the start-at-open property at every start.
    int32_t webPort = 80;
    // The database property that starts the server at open.
    uint8_t startAtOpen = 0;
    // The port the listener opened or tried.
    int32_t listenPort = 0;
    uint64_t idleClock = 0;
};

WebServerState& TheWebServer();

// The database's properties the server reads ('PR7Q' 0, host order): its port and
// the property that starts it at open. "--web-port PORT" on the command line gives
// the port and starts the server for that run.
inline constexpr int32_t kPrefsWebPortOffset = 68;
inline constexpr int32_t kPrefsStartWebOffset = 71;
void ReadWebServerProperties();

bool StartWebServer(bool atOpen);
void RunWebListener();
// Gives the pending connection (or, with a plug-in transport, `connection`) to the
// oldest idle pooled process or a new one; answers whether it was given.
bool GiveConnectionToWebProcess(uint32_t connection);
void SendBusyResponse(uint32_t connection, int16_t component);
void RunWebConnection();

// The error page for a handler result (0: none).
int16_t WebErrorPageFor(int32_t result, bool responseSent);
// Gives the processor to the others: a yield in a process, a scheduler round on the
// main fiber.
void WebWaitRound();
// Closes a connection through the transport that made it.
void CloseWebConnection(uint32_t connection, int16_t component);
// Writes the log line of the request the current process has answered (its context's
// entry), once: the entry is spent after it.
void LogAnsweredRequest();
// The current connection process is to stop: the program quits, the server stops, or
// the process was told to end.
bool WebConnectionShouldStop();
