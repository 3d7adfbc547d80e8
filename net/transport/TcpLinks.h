// Client/server links of the TCP/IP component, and server discovery.
//
// A server serves links under a name on the server port; a client opens one TCP link
// per server address and carries any number of channels over it, each channel whole
// messages. On the wire (numbers big-endian): the server's 72-byte handshake (72,
// version 2, the name's length, the name NUL-terminated in 63 bytes), then 12-byte
// headers (type, reserved, channel id, value, check bytes 1 2 3 4) before every
// message: 1 open, 2 close, 3 data (value = its length), 249 keep-alive (value = the
// interval), 66 link re-established.
//
// A data header announcing more than kTcpMostMessageBytes closes the link: nothing
// is allocated for it. A re-established link is merged into the session it left only
// when it is encrypted or presents the token the server put into its handshake (the
// last four bytes of the name field, behind the name's NUL; 0 there means no token);
// a server link whose peer went stays kept for its peer to come back to for
// kTcpReconnectGraceTicks when a token was issued.
//
// Discovery: 96-byte datagrams (computer, service and database name, 32 bytes each)
// sent to the broadcast address of the component's setting (255.255.255.255 unless
// 'bcad' says otherwise) at the server port; servers answer with theirs.
#pragma once

#include "net/transport/NetCallBlock.h"
#include "net/transport/SocketLayer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Security;
struct TcpLink;
struct DiscoverySession;

inline constexpr int32_t kTcpHandshakeBytes = 72;
inline constexpr int32_t kTcpHeaderBytes = 12;
inline constexpr int32_t kTcpLinkVersion = 2;
inline constexpr int32_t kTcpChannelBufferBytes = 3000;
inline constexpr int32_t kTcpShortMessageMost = 127;
inline constexpr int32_t kTcpMostMessageBytes = 64 * 1024 * 1024;
inline constexpr uint32_t kTcpReconnectGraceTicks = 1200;
inline constexpr int32_t kDiscoveryBytes = 96;
inline constexpr int32_t kDiscoveryFieldBytes = 32;
inline constexpr uint32_t kDiscoveryWaitTicks = 120;
inline constexpr uint32_t kDefaultBroadcastAddress = 0xFFFFFFFFu; // host order
// The setting of where discovery queries go: the settings store's "SOFTWARE\7Q\Network"
// "BroadcastAddress", a dotted decimal address (255.255.255.255 when missing or not
// one), read at each start of the component.
inline constexpr const char* kNetworkSettingsKey = "SOFTWARE\\7Q\\Network";
inline constexpr const char* kBroadcastAddressValue = "BroadcastAddress";
uint32_t BroadcastAddressSetting();

// Message types of the link protocol.
enum : uint8_t {
    kLinkOpen = 1,
    kLinkClose = 2,
    kLinkData = 3,
    kLinkAltKeepAlive = 7,
    kLinkReestablished = 66,
    kLinkKeepAlive = 249,
};

// What links and discovery keep of the component's state, one per instance.
struct TcpLinkSide {
    TcpLinkSide();
    ~TcpLinkSide();
    TcpLinkSide(const TcpLinkSide&) = delete;
    TcpLinkSide& operator=(const TcpLinkSide&) = delete;

    std::vector<std::string> accessPatterns;
    char serverName[63] = {};
    uint8_t publicationName[32] = {}; // Pascal, at most 31 characters
    uint8_t searchName[32] = {};
    uint8_t findName[32] = {};
    bool broadcast = true;
    uint8_t broadcastFlag = 1; // the option's low byte: 2 also keeps the chooser on its network page
    uint16_t serverPort = 19813; // 0 serves on a port the system chooses, read back by 'port'
    int32_t linkTimeout = 0;     // kept divided by 3
    uint32_t broadcastAddress = kDefaultBroadcastAddress; // host order
    uint32_t linkBindAddress = 0; // host order, 0 any: the listener's and every datagram socket's, 0 any

    std::unique_ptr<SockGen> listener;
    std::unique_ptr<SockGen> discovery;
    bool listenerSuspended = false;
    uint8_t answer[kDiscoveryBytes] = {};
    std::vector<TcpLink*> links;
    std::vector<uint32_t> channels; // every channel handle of its links, live or dead
    std::vector<DiscoverySession*> sessions;
    // What selector 6 hands back (Pascal strings the block points at).
    uint8_t chosenText[256] = {};
    uint8_t chosenName[256] = {};
};

// The component's globals that links use (TcpComponent.cpp).
Security* TcpSecurityInUse();
void TcpUseSecurity(void* security);
int16_t TcpHostVersion();
bool TcpReconnectionAllowed();
void TcpNoteLinkReestablished();

// Selectors 3, 4, 5, 8 to 11, 19, 23, 32 and the link part of selector 1.
void TcpStartServing(TcpLinkSide& side, NetCallBlock& block);
void TcpStopServing(TcpLinkSide& side);
void TcpPollServer(TcpLinkSide& side, NetCallBlock& block);
void TcpPollLinks(TcpLinkSide& side, NetCallBlock& block);
void TcpOpenChannel(TcpLinkSide& side, NetCallBlock& block);
void TcpCloseChannel(TcpLinkSide& side, NetCallBlock& block);
void TcpReceiveChannel(TcpLinkSide& side, NetCallBlock& block);
void TcpSendChannel(TcpLinkSide& side, NetCallBlock& block);
void TcpChannelBytes(TcpLinkSide& side, NetCallBlock& block);
void TcpQueueShortMessage(TcpLinkSide& side, NetCallBlock& block);
void TcpSuspendServer(TcpLinkSide& side, NetCallBlock& block);
void TcpReleaseLinks(TcpLinkSide& side);
// The descriptors a wait of the program's loop wakes for: the links' sockets, which
// the loop's idle poll reads.
void TcpLinkDescriptors(const TcpLinkSide& side, std::vector<int>& out);
int32_t TcpLinkCount(const TcpLinkSide& side);
// The descriptor of a link's socket (-1: none), for tests that break a connection.
int TcpLinkSocketDescriptor(uint32_t linkHandle);

// Selectors 27 to 30.
void TcpOpenServerList(TcpLinkSide& side, NetCallBlock& block);
void TcpCloseServerList(TcpLinkSide& side, NetCallBlock& block);
void TcpSendServerQuery(TcpLinkSide& side, NetCallBlock& block);
void TcpReadServerList(TcpLinkSide& side, NetCallBlock& block);
// A database name, optionally a TAB and a computer name, found by asking the servers;
// null when none answered within two seconds.
NetAddress* ResolveByDiscovery(TcpLinkSide& side, const uint8_t* name);

// Peers by their dotted decimal address: "+pattern" allows, "-pattern" refuses, the
// first that matches decides; no pattern allows all, none matching refuses.
bool LinkAccessAllowed(const std::vector<std::string>& patterns, uint32_t peerHostOrder);
bool MatchWildcard(const char* pattern, const char* text);

// The Mac Roman and ANSI tables of discovery names.
void BuildCharsetTables();
void ConvertAnsiToMac(uint8_t* bytes, int32_t n);
void ConvertMacToAnsi(uint8_t* bytes, int32_t n);
// Up to 32 characters of the computer's name.
std::string GetComputerNameText();
// One discovery datagram: the three fields as C strings of at most 31 characters.
void FillDiscoveryDatagram(uint8_t out[kDiscoveryBytes], const std::string& computer, const std::string& service,
                           const std::string& database);
std::string DiscoveryField(const uint8_t* datagram, int32_t field);
