// The network-component host: the table of registered components, the call of a
// component by its table index, the polls, the cooperative wait for a call in
// progress, call statistics, and one small function per operation for the rest of
// the program. Nothing else talks to a socket.
//
// The table lives in one movable handle: entry 0 unused, entries 1..count the
// components (the handle is (count + 1) entries long). The built-in TCP/IP component
// (id 2) is always registered; no component library is loaded from the extensions
// folder, since the component libraries of the interface are Windows libraries.
//
// Waiting never blocks the thread: inside a language process the waiting function
// records the block's result word as the process's wait and yields; the scheduler's
// network poll (NetSchedulerPoll) drives the component until the result is no
// longer positive. On the main fiber the wait runs that poll itself. While an
// operation on a connection waits, that component's connections count as an
// exchange in progress, so that the poll moves them.
#pragma once

#include "net/transport/NetCallBlock.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

// One registered component. Lives only in memory.
struct NetComponentEntry {
    uint8_t name[64];            // Pascal
    int16_t id;
    int16_t kind;                // always 2
    NetComponentProc entry;
    void* componentData;
    Handle owned;                // disposed when the component is unloaded
    void* module;                // library module, null for the built-in component
};

// Four arrays of 35 counters by selector (running and snapshot), the clock's counts
// per microsecond and the tick at which the running interval began.
struct NetCallStatistics {
    bool enabled = false;
    bool started = false;
    uint32_t calls[kNetSelectorCount] = {};
    uint32_t microseconds[kNetSelectorCount] = {};
    uint32_t snapshotCalls[kNetSelectorCount] = {};
    uint32_t snapshotMicroseconds[kNetSelectorCount] = {};
    int64_t countsPerMicrosecond = 0;
    uint32_t intervalStart = 0;
};
inline constexpr uint32_t kNetStatisticsIntervalTicks = 180;
inline constexpr int32_t kNetActivitySlots = 60;

NetCallStatistics& TheNetCallStatistics();

// The host's version code (low 16 bits 0x0801), passed to components at selector 0.
inline constexpr int32_t kDefaultHostVersionCode = 0x0801;
int32_t& HostVersionCode();

// ---- the table ----
bool NetComponentLoader();
int16_t RegisterNetComponent(NetComponentProc entry, int16_t kind, void* module, Handle owned);
void CallNetComponent(NetCallBlock* block, int16_t index);
void UnloadNetComponents();
int16_t CountNetComponents();
int16_t FindNetComponent(int16_t id);
int16_t NetComponentId(int16_t index);
void NetComponentName(int16_t index, uint8_t* buffer, int32_t size);
int16_t FirstNetComponentId();
int16_t ResolveNetComponentId(int16_t id);
// 2 activity, 1 nothing, 0 not answered.
int16_t PollNetComponents();
int16_t PollNetComponent(int16_t index);
int16_t NetActivityResult(const NetCallBlock& block);
void WaitForNetCompletion(NetCallBlock* block);
// What a waiter checks to stop waiting: asked at each of its wake-ups, which come at
// the latest `wakeTicks` ticks after the call when that is not 0.
struct NetGiveUp {
    std::function<bool()> asked;
    uint32_t wakeTicks = 0;
};
// Component calls in progress; the scheduler's periodic callbacks do not switch
// processes while it is not 0.
int32_t NetCallsInProgress();
// The activity ring: clears the slots ahead of the current tick and answers the
// activity of the last `ticks` ticks.
uint32_t NetRecentActivity(int32_t ticks);

// ---- the scheduler's network poll ----
// Every component's idle poll, then, while connection exchanges are in progress, the
// connections of the component they use. 2 activity, 1 nothing, 0 not answered.
int16_t NetSchedulerPoll();
// An exchange over connections of a component (the HTTP client, a test harness):
// while one is in progress the scheduler's poll also polls that component's
// connections.
void BeginNetExchange(int16_t index);
void EndNetExchange(int16_t index);
int32_t NetExchangesInProgress(int16_t index);

// ---- operations ----
int32_t NetStartServer(const uint8_t* name, int16_t index);
int32_t NetStopServer(const uint8_t* name, int16_t index);
int32_t NetPollServer(uint32_t* connection, uint32_t* link, int16_t index);
bool NetMergeReconnectedLink(uint32_t connection, uint32_t link, int16_t index);
int32_t NetChooseServer(uint8_t* displayName, uint8_t* sourceText, NetAddress** address, int16_t index);
void NetReleaseAddress(NetAddress* address, int16_t index);
int32_t NetResolveAddress(const uint8_t* name, NetAddress** address, int16_t index);
int32_t NetOpenLink(NetAddress* address, uint32_t* channel, uint32_t* link, int16_t index, bool reestablish);
int32_t NetCloseChannel(uint32_t channel, int16_t index);
int32_t NetReceiveOnChannel(uint32_t channel, void* buffer, int32_t length, int16_t index);
int32_t NetSendOnChannel(uint32_t channel, const void* data, int32_t length, int16_t index);
int32_t NetQueueShortMessage(uint32_t channel, const void* data, int32_t length, int16_t index);
int32_t NetAcceptConnection(uint32_t* connection, uint32_t* node, int16_t index, uint32_t* peer, uint32_t* local);
// An encrypted connection checks the peer's certificate against `peerName`.
int32_t NetConnect(NetAddress* address, uint32_t* connection, uint32_t* node, int16_t index, bool encrypted,
                   const std::string& peerName = std::string());
int32_t NetStartSSL(uint32_t connection, int16_t index, const std::string& peerName = std::string());
int16_t NetPollConnections(int16_t index);
int32_t NetCloseConnection(uint32_t connection, int16_t index);
int32_t NetIsSecureConnection(uint32_t connection, int16_t index, uint8_t* flag);
// *length 0 reads a line (up to and including its CR LF, or the part that has
// arrived) into a buffer of at least 30,000 bytes; N > 0 exactly N bytes; -N up to N
// bytes of what has arrived. *length becomes the count read (0 on failure).
int32_t NetReceive(uint32_t connection, void* buffer, int32_t* length, int16_t index);
// The same receive, given up when `giveUp` asks it while it waits: the connection is
// then closed (the component holds no call of it any more) and the answer is
// kNetErrGivenUp.
int32_t NetReceiveOrGiveUp(uint32_t connection, void* buffer, int32_t* length, int16_t index,
                           const NetGiveUp& giveUp);
// `moreFollows`: the caller sends more of the same answer right after this.
int32_t NetSend(uint32_t connection, const void* data, int32_t length, int16_t index, bool moreFollows = false);
// `length` bytes of an open file from `offset` (its position untouched), copied to the
// connection by the system; only the TCP/IP component takes it, on a plain connection
// (kNetErrBadHandle otherwise). A file that ends before them fails the send.
int32_t NetSendFromFile(uint32_t connection, int file, int64_t offset, int32_t length, int16_t index,
                        bool moreFollows = false);
int32_t NetListen(const uint8_t* name, int16_t index);
int32_t NetStopListening(const uint8_t* name, int16_t index);
// The encrypted listener's result of the last NetListen (read by the web server).
int32_t NetEncryptedListenerResult();
bool NetCanEncrypt(int16_t index);
// Whether a crypto library is there to encrypt a connection: without
// it an encrypted connect would be a plain one.
bool NetSecurityAvailable();
// The crypto library's `Security` object (null: none), passed to the components.
void NetSetSecurity(void* security);
int32_t NetSetWebPort(int32_t port);
// The port the web listener opens (or opened); 0 without the TCP/IP component.
int32_t NetWebPort();
void NetSetReconnection(bool flag);
int32_t NetSetSSLPort(int32_t port);
int32_t NetSetConnectionTimeout(uint32_t connection, int32_t seconds);
// The seconds a web connection has for its request head, from its first byte (0: 5).
int32_t NetSetHeadTimeout(int32_t seconds);
int32_t NetSetWebAddress(uint32_t ipv4);
int32_t NetSetServerPort(int16_t port);
int32_t NetSetAddressTable(const char* const* patterns, int32_t count);
int32_t NetSetPublicationName(const uint8_t* name);
int32_t NetSetSearchName(const uint8_t* name);
int32_t NetSetBroadcast(bool flag);
int32_t NetSetLinkTimeout(int16_t index, int32_t value);
int32_t NetGetLocalAddresses(uint32_t* addresses, int32_t capacity);
int32_t NetOpenServerList(int16_t index, uint32_t* session);
int32_t NetCloseServerList(int16_t index, uint32_t session);
int32_t NetSendServerQuery(int16_t index, uint32_t session, uint32_t value24, int32_t value52);
int32_t NetReadServerList(int16_t index, uint32_t session, void** list, int32_t* count);
int32_t NetReadServerListEx(int16_t index, uint32_t session, void** list, int32_t* count, uint8_t* name);
int32_t NetSuspendServer(int16_t index, bool flag);
