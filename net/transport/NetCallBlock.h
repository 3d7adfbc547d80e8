// The interface between the network-component host and its components: the call
// block that every selector takes, the address record, the selectors, the option
// codes and the result codes.
//
// Components run in this process, so the block is a native struct: each offset of
// the 60-byte block of the interface is a field named for what it carries, with a
// second field where one offset carries either a pointer or a number. Connection,
// link, channel and session handles are 32-bit ids (toolbox/IdTable), never
// addresses. Each host function clears the block before the call; a selector reads
// only the fields it names.
//
// NetAddress keeps its 32 bytes (it is what a peer's address looks like on the
// wire side of the component):
//   0  uint16  family (2), host byte order
//   2  uint16  port, network byte order
//   4  uint32  IPv4 address, network byte order
//   8  8 zero bytes
//   16 12 bytes unused
//   28 uint16  the port again, network byte order
//   30 uint16  protocol code: 6 TCP, 17 UDP, 25 encrypted web, 26 encrypted link
#pragma once

#include <cstdint>

struct NetAddress {
    uint16_t family = 0;
    uint16_t port = 0;
    uint32_t ipv4 = 0;
    uint8_t zero[8] = {};
    uint8_t unused[12] = {};
    uint16_t portAgain = 0;
    uint16_t protocol = 0;
};
static_assert(sizeof(NetAddress) == 32, "the address record is 32 bytes");

struct NetCallBlock {
    int32_t selector = 0;             // 0
    int32_t result = 0;               // 4: 0 done, 1 in progress, negative an error
    void* componentData = nullptr;    // 8: the component's own, from selector 0
    uint32_t connection = 0;          // 12: connection, link or channel id
    uint32_t second = 0;              // 16: the link of a channel, the node of a connection
    NetAddress* address = nullptr;    // 20: an address record
    uint32_t addressValue = 0;        // 20: a session id, or a peer IPv4 address out
    const uint8_t* name = nullptr;    // 24: a Pascal string in
    uint32_t nameValue = 0;           // 24: a local IPv4 address out
    const uint8_t* text = nullptr;    // 28: a Pascal string (the component's name out of selector 0)
    void* data = nullptr;             // 32: a data buffer, a string array or a Pascal string
    int32_t length = 0;               // 36: byte count or mode
    void* moduleInstance = nullptr;   // 36 for selector 0: the host's module instance
    int32_t count = 0;                // 40: the magic number of selector 0, or a count out
    void* security = nullptr;         // 44 (and 52): the Security object, null here
    int32_t activity = 0;             // 44: activity flag of the polls, the network time-out of selector 10
    uint32_t optionCode = 0;          // 48
    int32_t value = 0;                // 52: option value, component id, flags
    void* valuePointer = nullptr;     // 52: an option's buffer or Pascal string
    int32_t secondResult = 0;         // 56: the encrypted listener's result of selector 21
};

using NetComponentProc = void (*)(NetCallBlock* block);

constexpr uint32_t NetFourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Selectors.
enum : int32_t {
    kNetInitialise = 0,
    kNetIdlePoll = 1,
    kNetRelease = 2,
    kNetStartServing = 3,
    kNetStopServing = 4,
    kNetPollServer = 5,
    kNetChooseServer = 6,
    kNetResolve = 7,
    kNetOpenChannel = 8,
    kNetCloseChannel = 9,
    kNetReceiveChannel = 10,
    kNetSendChannel = 11,
    kNetSetOption = 12,
    kNetGetOption = 13,
    kNetAccept = 14,
    kNetPollConnections = 15,
    kNetCloseConnection = 16,
    kNetReceive = 17,
    kNetSend = 18,
    kNetChannelBytes = 19,
    kNetListen = 21,
    kNetStopListening = 22,
    kNetQueueShort = 23,
    kNetIsEncrypted = 24,
    kNetLocalAddresses = 25,
    kNetOpenServerList = 27,
    kNetCloseServerList = 28,
    kNetSendServerQuery = 29,
    kNetReadServerList = 30,
    kNetReadServerListEx = 31,
    kNetSuspendServer = 32,
    kNetConnect = 33,
    kNetStartEncryption = 34,
    kNetSendFromFile = 35, // `data` a NetFileSpan, `length` its bytes, `value` as selector 18
    kNetSelectorCount = 36,
};

inline constexpr int32_t kNetMagic = 0x37513751;
inline constexpr int32_t kNetActivityAsked = 42;    // the host's mark in the activity field
inline constexpr int32_t kNetLinkReestablished = 33; // out at 36 of selector 1
inline constexpr int16_t kNetTcpComponentId = 2;
inline constexpr int16_t kNetComponentKind = 2;
// In `value` of selector 18: more bytes of the same answer follow at once, so that the
// component may hold a partial segment for them instead of sending it alone.
inline constexpr int32_t kNetSendMoreFollows = 1;

// The bytes of an open file that selector 35 sends: from `offset` on, the file's own
// position untouched.
struct NetFileSpan {
    int descriptor = -1;
    int64_t offset = 0;
};

// Protocol codes of address records and sockets.
enum : uint16_t {
    kNetProtocolTcp = 6,
    kNetProtocolUdp = 17,
    kNetProtocolEncryptedWeb = 25,
    kNetProtocolEncryptedLink = 26,
};

// Result codes met at the interface.
enum : int32_t {
    kNetErrBadHandle = -10001,     // bad handle or not supported
    kNetErrConnectionLost = -10002, // connection lost or not found
    kNetErrNotResolved = -10021,
    kNetErrReceivePending = -10030,
    kNetErrSendPending = -10031,
    kNetErrLengthMismatch = -10033,
    kNetErrGivenUp = -10040,        // the waiter gave up: the connection was closed
    kNetErrUnknownOption = -10050,
    kNetErrReestablished = -10066,
    kNetOptionNotAnswered = -444,
};

// Option codes of selectors 12 and 13.
inline constexpr uint32_t kNetOptServerPort = NetFourCC("port");
inline constexpr uint32_t kNetOptWebPort = NetFourCC("altp");
inline constexpr uint32_t kNetOptSslPort = NetFourCC("sslp");
inline constexpr uint32_t kNetOptWebAddress = NetFourCC("alta");
inline constexpr uint32_t kNetOptIdleTimeout = NetFourCC("altT");
// Seconds a web connection has for its whole request head, from its first byte.
inline constexpr uint32_t kNetOptHeadTimeout = NetFourCC("altH");
inline constexpr uint32_t kNetOptAddressTable = NetFourCC("IPTa");
inline constexpr uint32_t kNetOptBroadcast = NetFourCC("brst");
// Where discovery queries go (IPv4, host order; 255.255.255.255 unless set), and
// the address the link listener and the discovery socket bind to (0: any).
inline constexpr uint32_t kNetOptBroadcastAddress = NetFourCC("bcad");
inline constexpr uint32_t kNetOptLinkAddress = NetFourCC("lnka");
inline constexpr uint32_t kNetOptReconnection = NetFourCC("reco");
inline constexpr uint32_t kNetOptCanEncrypt = NetFourCC("cryp");
inline constexpr uint32_t kNetOptLinkTimeout = NetFourCC("time");
inline constexpr uint32_t kNetOptPublicationName = NetFourCC("tpub");
inline constexpr uint32_t kNetOptSearchName = NetFourCC("tsel");
inline constexpr uint32_t kNetOptFindName = NetFourCC("tfin");
inline constexpr uint32_t kNetCodeDelete = NetFourCC("dele");
inline constexpr uint32_t kNetCodeNewComponent = NetFourCC("NEWC");

// Id kinds of the handles that cross the block's 32-bit fields.
enum : uint32_t {
    kNetIdConnection = 9,
    kNetIdLink = 10,
    kNetIdChannel = 11,
    kNetIdSession = 12,
};
