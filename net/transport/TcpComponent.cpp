/*
 * Answers the network calls of a host program: each call is a NetCallBlock whose selector picks
 * the work, and TcpComponentMain clears its result, dispatches it and afterwards renews the
 * descriptors the display's wait wakes for. The initialise call must come first, as it hangs the
 * instance's state on the block. A connect, receive or send that cannot finish leaves its block
 * parked in the connection with result 1; later polls step the socket and write the outcome there,
 * so the block must outlive the operation. The security object and a few flags are shared by all
 * instances, while link and discovery calls are handed on with the instance's link state.
 */
#include "net/transport/TcpComponent.h"

#include "host/Clock.h"
#include "host/Display.h"
#include "net/transport/CryptoBridge.h"
#include "net/transport/ServerChooser.h"
#include "net/transport/SocketLayer.h"
#include "net/transport/TcpLinks.h"
#include "toolbox/IdTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// New, head and head-done connections reach idle by being announced, a connecting one by its
// connect ending. A transfer starts only from idle, so a connection carries one at a time.
enum ConnectionState : int16_t {
    kStateNew = 0,
    kStateIdle = 1,
    kStateReceiving = 2,
    kStateSending = 3,
    kStateClosing = 4,
    kStateConnecting = 5,
    kStateHead = 6,     // a web connection whose request head is still coming
    kStateHeadDone = 7, // its head came: announced at the next accept
};

// What a connection's step answers to the list poll.
enum : int32_t {
    // The step leaves unlinking and freeing to its caller, which holds the list.
    kStepRemove = 0,
    kStepNothing = 1,
    kStepCompleted = 44,
    kStepAnnounce = 55,
    kStepConnected = 66,
};

// With the length byte in front this makes a name buffer of 32 bytes.
constexpr size_t kNameOptionMax = 31;

struct TcpComponentState;

// Held by raw pointer in one of the instance's two lists and in the shared id table, so its end
// has to take it out of both. Which list it is in must agree with encrypted.
struct TcpConnection {
    int16_t state = kStateNew;
    std::unique_ptr<SockGen> socket;
    bool encrypted = false;
    // The caller's block, borrowed and not owned, while a connect or transfer runs. Clearing it
    // marks the operation as over.
    NetCallBlock* pending = nullptr;
    // When the running transfer last moved data; the idle timeout counts from here.
    uint32_t progressSeconds = 0;
    sockaddr_in peer {};
    // Keeps the list poll from reporting this connection as one that came in: its connect block
    // already carries the answer.
    bool openedByConnect = false;
    int32_t idleTimeout = kTcpDefaultIdleTimeout;
    std::string peerName; // an encrypted connect: the name its certificate must carry
    uint64_t acceptedAt = 0;  // milliseconds, for a web connection's head
    uint64_t firstByteAt = 0; // 0 until the first byte of its head came
    uint32_t id = 0;
    // The id table serves all instances, so a lookup compares this to refuse an id that belongs to
    // another one.
    TcpComponentState* owner = nullptr;
};

using PString32 = uint8_t[kNameOptionMax + 1];

// A closed connection whose socket still reads and drops what its peer sends, for a
// while, so that the answer it was given is not reset (SocketLayer.h).
struct LingeringSocket {
    std::unique_ptr<SockGen> socket;
    uint32_t until = 0; // seconds
};
constexpr uint32_t kLingerSeconds = 2;
// Past this number the longest lingering socket is dropped to make room, which bounds the
// descriptors held by closed connections.
constexpr size_t kMostLingering = 64;

// One per instance, made by Initialise, reached through the block's componentData and deleted by
// Release.
struct TcpComponentState {
    std::unique_ptr<SockGen> webListener;
    std::unique_ptr<SockGen> secureWebListener;
    uint16_t webPort = kTcpDefaultWebPort;
    uint16_t sslPort = kTcpDefaultSslPort;
    uint32_t webAddress = 0;
    uint32_t secureWebAddress = 0;
    std::vector<TcpConnection*> plain;
    std::vector<TcpConnection*> secure;
    std::vector<LingeringSocket> lingering;
    // Set by the web server: its connections' heads are read before they are announced,
    // within these seconds. 0: connections are announced at once.
    int32_t headTimeout = 0;
    std::vector<int> watched; // the descriptors the display's wait wakes for, sorted
    std::vector<int> wanted;  // scratch of UpdateWatches, kept for its room
    TcpLinkSide links; // client/server links, serving and discovery, with their options
    bool canEncrypt = true;
    void* moduleInstance = nullptr;
};

// One set for all instances.
struct ComponentGlobals {
    // The low 16 bits of the initialise call's value; it decides whether a listen takes its
    // security object from the block.
    int16_t hostVersion = 0;
    // Decides where a listen reports the secure listener's outcome: in secondResult when set,
    // otherwise in result.
    bool magicSeen = false;
    // Borrowed, and shared: the last call that sets it decides for every instance. While it is
    // null, the accept and the polls leave the secure lists alone.
    void* security = nullptr;
    int32_t instances = 0;
    bool reconnectionAllowed = false;
    // A one-shot note: the first idle poll of any instance reports it and clears it.
    bool linkReestablished = false;
};

ComponentGlobals& G()
{
    static ComponentGlobals globals;
    return globals;
}

Security* InUse() { return static_cast<Security*>(G().security); }

// Reads a string whose first byte is its length: the bytes 3, a, b, c give "abc". Null gives an
// empty string.
std::string PName(const uint8_t* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

TbTypedIdTable<TcpConnection>& ConnectionIds()
{
    static TbTypedIdTable<TcpConnection> table(kNetIdConnection);
    return table;
}

// Holds the addresses made by NewNetAddress and not yet freed, so that FreeNetAddress can tell its
// own records from foreign pointers.
std::set<NetAddress*>& LiveAddresses()
{
    static std::set<NetAddress*> addresses;
    return addresses;
}

const uint8_t kComponentName[] = "\x0C" "TCP/IP v2004";
// The literal is in two pieces because the 7 is a hex digit too: joined up, it would be read as
// part of the escape and spoil the length byte.
const uint8_t kDefaultServiceName[] = "\x09" "7Q Server";

uint32_t NowSeconds() { return uint32_t(HostClockSinceStart() / 1000000000); }
// The added 1 keeps the time above 0, since a firstByteAt of 0 means that no byte has come.
uint64_t NowMilliseconds() { return uint64_t(HostClockSinceStart() / 1000000) + 1; }

void SetPName(PString32& out, const uint8_t* p)
{
    // A longer name is cut, not refused: 40 characters are stored as the first 31 with a length
    // byte of 31. Null stores an empty name.
    const size_t n = p ? std::min<size_t>(p[0], kNameOptionMax) : 0;
    out[0] = uint8_t(n);
    if (n)
        std::memcpy(out + 1, p + 1, n);
}

void CopyPName(const PString32& name, void* buffer)
{
    // Writes the length byte and the characters without a terminator, so the caller's buffer needs
    // room for up to 32 bytes.
    if (buffer)
        std::memcpy(buffer, name, size_t(name[0]) + 1);
}

sockaddr_in SocketAddressOf(const NetAddress& a)
{
    sockaddr_in s {};
    s.sin_family = sa_family_t(a.family);
    // Copied without swapping: NewNetAddress has already put the port in network order.
    s.sin_port = a.port;
    s.sin_addr.s_addr = a.ipv4;
    return s;
}

// ---- connections ----

TcpConnection* FindConnection(TcpComponentState& state, uint32_t id)
{
    TcpConnection* c = ConnectionIds().Lookup(id);
    return c && c->owner == &state ? c : nullptr;
}

std::vector<TcpConnection*>& ListOf(TcpComponentState& state, TcpConnection* c)
{
    // Reads the flag as it is now, so a connection that changes the flag must change lists in the
    // same step.
    return c->encrypted ? state.secure : state.plain;
}

// Ends what is pending on c with `result` and frees it.
void FreeConnection(TcpConnection* c, int32_t result)
{
    // A caller may still be waiting on this block; without a final result it would go on seeing 1.
    // Steps that have already written their own result clear pending first, so it is not
    // overwritten here.
    if (c->pending) {
        c->pending->result = result;
        c->pending = nullptr;
    }
    // Retired before the delete, so that no later lookup returns a dangling pointer. The list
    // entry is the caller's to remove.
    ConnectionIds().Retire(c->id);
    delete c;
}

void Unlink(std::vector<TcpConnection*>& list, TcpConnection* c)
{
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

uint32_t AddConnection(TcpComponentState& state, TcpConnection* c)
{
    c->owner = &state;
    c->id = ConnectionIds().Register(c);
    // Without an id the connection is in no list and no table, so the caller deletes it directly
    // instead of using FreeConnection.
    if (c->id == 0)
        return 0;
    ListOf(state, c).push_back(c);
    return c->id;
}

int32_t StepTransfer(TcpConnection& c)
{
    // Makes one attempt at the pending transfer, which must be set. From the socket, 0 means
    // finished, 1 means not yet, and anything else ends the connection.
    NetCallBlock& b = *c.pending;
    // Cleared first so that WouldBlock below speaks of this attempt and not of an earlier one.
    c.socket->ClearWouldBlock();
    int32_t r;
    if (c.state == kStateReceiving) {
        // Length 0 asks for a line. Its size is written to length only on success, so an
        // unfinished line is asked for again as a line at the next step.
        if (b.length == 0) {
            int32_t count = 0;
            r = c.socket->ReceiveLine(b.data, count);
            if (r == 0)
                b.length = count;
        } else if (b.length < 0) {
            b.length = -b.length;
            int32_t count = b.length;
            r = c.socket->ReceiveAvailable(b.data, count);
            if (r == 0)
                b.length = count;
        } else {
            r = c.socket->ReceiveExact(b.data, b.length);
        }
    } else {
        const bool more = (b.value & kNetSendMoreFollows) != 0;
        // Plain and file sends share one state and are told apart by the block's selector. For a
        // file, data points to a span that is read again at each step, so it too must stay valid
        // until the send ends.
        if (b.selector == kNetSendFromFile) {
            const NetFileSpan& span = *static_cast<const NetFileSpan*>(b.data);
            r = c.socket->SendFile(span.descriptor, span.offset, b.length, more);
        } else {
            r = c.socket->Send(b.data, b.length, more);
        }
    }
    if (r == 0) {
        c.state = kStateIdle;
        b.result = 0;
        c.pending = nullptr;
        c.progressSeconds = 0;
        return kStepCompleted;
    }
    if (r == 1) {
        const uint32_t now = NowSeconds();
        // Not blocked means that data moved, so the idle clock starts again.
        if (!c.socket->WouldBlock()) {
            c.progressSeconds = now;
            return kStepNothing;
        }
        // With a timeout of 30 and the last progress at second 100, second 129 still waits and
        // second 130 ends the connection. A timeout of 0 or less ends it at the first blocked
        // step.
        if (int64_t(now - c.progressSeconds) < c.idleTimeout)
            return kStepNothing;
    }
    // The result is written and pending cleared here, because the connection is freed by the
    // caller after this answer.
    b.result = kNetErrConnectionLost;
    c.pending = nullptr;
    return kStepRemove;
}

// Reads what arrived of a web connection's head; done once it holds its empty line, or
// fills the buffer (the connection process then reads the rest, and refuses a head that
// runs over); removed when the peer goes or the head's time is up.
int32_t StepHead(TcpConnection& c)
{
    const uint64_t now = NowMilliseconds();
    const int32_t got = c.socket->FillMore();
    // Only the first bytes set this time; later ones do not extend the limit, so a head sent in
    // trickles still runs out of time.
    if (got > 0 && c.firstByteAt == 0)
        c.firstByteAt = now;
    // Tested before the error below, so a complete head is kept even if the peer has gone in the
    // meantime.
    if (c.socket->BufferHolds("\r\n\r\n") || c.socket->BufferFull()) {
        c.state = kStateHeadDone;
        return kStepNothing;
    }
    if (got < 0)
        return kStepRemove;
    const int32_t limit = c.owner != nullptr && c.owner->headTimeout > 0 ? c.owner->headTimeout : kTcpDefaultIdleTimeout;
    // Two waits in turn: up to the limit for the first byte, then up to the limit again for the
    // rest. With a limit of 5 seconds and a first byte after 4, the head has until second 9.
    const uint64_t since = c.firstByteAt != 0 ? c.firstByteAt : c.acceptedAt;
    return now - since >= uint64_t(limit) * 1000 ? kStepRemove : kStepNothing;
}

// Only the accept's walk announces a connection: the other polls would drop it.
int32_t StepTcpConnection(TcpConnection& c, bool announcing)
{
    switch (c.state) {
    case kStateNew:
        if (!announcing)
            return kStepNothing;
        c.state = kStateIdle;
        return kStepAnnounce;
    case kStateHead:
        // A head that completes during an accept's walk falls through and is announced at once. In
        // any other walk the connection stays in kStateHeadDone until the next accept.
        if (const int32_t r = StepHead(c); r != kStepNothing || c.state != kStateHeadDone || !announcing)
            return r;
        c.state = kStateIdle;
        return kStepAnnounce;
    case kStateHeadDone:
        if (!announcing)
            return kStepNothing;
        c.state = kStateIdle;
        return kStepAnnounce;
    case kStateIdle: return kStepNothing;
    case kStateConnecting: {
        // 1 means still connecting, 0 connected, and anything else failed. A failure to start
        // encryption is turned into a failed connect below, so the connection does not go on in
        // plain text.
        int32_t r = c.socket->PollConnect(c.peer);
        if (r == 1)
            return kStepNothing;
        // An encrypted connection is encrypted from its first byte on.
        if (r == 0 && c.encrypted && !c.socket->Ref().encrypted &&
            (InUse() == nullptr || !c.socket->StartEncryption(*InUse(), c.peerName)))
            r = -1;
        c.state = kStateIdle;
        // The connect's outcome goes straight into its own block, because the list walk passes
        // over connections opened by a connect.
        if (c.pending) {
            c.pending->result = r == 0 ? 0 : kNetErrConnectionLost;
            c.pending = nullptr;
        }
        return r == 0 ? kStepConnected : kStepRemove;
    }
    case kStateReceiving:
    case kStateSending:
        // With no block there is nothing to fill or send, and StepTransfer would dereference null.
        if (!c.pending) {
            c.state = kStateIdle;
            return kStepNothing;
        }
        return StepTransfer(c);
    default: return kStepRemove;
    }
}

// Steps every connection of the list. Ends at the first connection that announces
// itself (it goes to 12 and 16 with result 0); a walk without activity ends with 1.
void PollTcpConnections(std::vector<TcpConnection*>& list, NetCallBlock& block, bool announcing = false)
{
    // The field is question and answer in one: the caller asks with this value and reads back 1 if
    // a transfer completed, else 0.
    const bool report = block.activity == kNetActivityAsked;
    if (report)
        block.activity = 0;
    // Walks the list again after any completed transfer and stops when a whole walk completes
    // none. It ends because a completed connection turns idle and no transfer starts in here.
    for (;;) {
        bool activity = false;
        for (size_t i = 0; i < list.size();) {
            TcpConnection* c = list[i];
            const int32_t r = StepTcpConnection(*c, announcing);
            if (r == kStepRemove) {
                // Unlinked before it is freed. The index stays, since the next connection has
                // moved into this place.
                list.erase(list.begin() + ptrdiff_t(i));
                FreeConnection(c, kNetErrConnectionLost);
                continue;
            }
            ++i;
            if (r == kStepCompleted) {
                activity = true;
                if (report)
                    block.activity = 1;
            } else if (r != kStepNothing && !c->openedByConnect) {
                block.connection = c->id;
                block.second = c->id;
                block.addressValue = c->peer.sin_addr.s_addr;
                // The socket gives its local address in host order, while the block carries both
                // addresses in network order.
                block.nameValue = htonl(c->socket->LocalAddress());
                block.result = 0;
                return;
            }
        }
        if (!activity) {
            block.result = 1;
            return;
        }
    }
}

// The caller's block carries the connect: the list is polled with one of its own,
// so that the poll's answer never overwrites the connect's result.
void PollOnce(std::vector<TcpConnection*>& list)
{
    NetCallBlock scratch;
    PollTcpConnections(list, scratch);
}

void ReleaseConnections(std::vector<TcpConnection*>& list)
{
    // Blocks still pending end with the lost-connection result; the list is cleared afterwards
    // because freeing does not touch it.
    for (TcpConnection* c : list)
        FreeConnection(c, kNetErrConnectionLost);
    list.clear();
}

// The descriptors a wait of the program's loop wakes for: the web listeners, every
// connection that a receive or its head waits on, and every plain one whose send waits
// for room (each only while it waits: a descriptor nobody reads, or one always writable,
// would wake the loop for ever). Each is kept as 2 x descriptor, + 1 for a send.
void UpdateWatches(TcpComponentState& state)
{
    // Runs after every call of the component: the list is made in kept room and the
    // display is told only what changed.
    std::vector<int>& wanted = state.wanted;
    wanted.clear();
    for (const auto* listener : { state.webListener.get(), state.secureWebListener.get() })
        if (listener != nullptr && listener->Descriptor() >= 0)
            wanted.push_back(2 * listener->Descriptor());
    // The link side appends bare descriptors. This marks where they begin, so that they alone are
    // doubled into the form used here: descriptor 7 becomes 14.
    const size_t links = wanted.size();
    TcpLinkDescriptors(state.links, wanted);
    for (size_t i = links; i < wanted.size(); ++i)
        wanted[i] *= 2;
    for (const auto* list : { &state.plain, &state.secure })
        for (const TcpConnection* c : *list)
            if (c->socket && c->socket->Descriptor() >= 0) {
                if (c->state == kStateReceiving || c->state == kStateHead)
                    wanted.push_back(2 * c->socket->Descriptor());
                else if (c->state == kStateSending && c->pending && list == &state.plain)
                    // An encrypted send may wait for bytes to read: room to write
                    // would wake the loop for nothing, again and again.
                    wanted.push_back(2 * c->socket->Descriptor() + 1);
            }
    // The order is needed by unique, by the comparison with watched and by the binary searches
    // below.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted == state.watched)
        return;
    // The flipped low bit is the same descriptor in the other direction. When descriptor 7 turns
    // from receiving (14) to sending (15) it is not unwatched here; the loop below watches it anew
    // as 15.
    for (int w : state.watched)
        if (!std::binary_search(wanted.begin(), wanted.end(), w) &&
            !std::binary_search(wanted.begin(), wanted.end(), w ^ 1))
            HostDisplayUnwatchFd(w / 2);
    for (int w : wanted)
        if (!std::binary_search(state.watched.begin(), state.watched.end(), w))
            HostDisplayWatchFd(w / 2, [] {}, (w & 1) != 0);
    // The old list becomes the next call's scratch, so both keep their room.
    state.watched.swap(wanted);
}

void UnwatchAll(TcpComponentState& state)
{
    // Must run while the sockets are still open: the system may give a closed descriptor's number
    // to something else.
    for (int w : state.watched)
        HostDisplayUnwatchFd(w / 2);
    state.watched.clear();
}

// ---- listeners ----

int32_t OpenWebListener(TcpComponentState& state)
{
    // Listening twice counts as success and keeps the listener as it is, so a changed port or
    // address takes effect only after the old listener is gone.
    if (state.webListener)
        return 0;
    auto listener = std::make_unique<SockGen>();
    int32_t r = listener->Open(AF_INET, kSockListener, kNetProtocolTcp);
    if (r == 0)
        r = listener->Listen(state.webPort, AF_INET, state.webAddress);
    if (r != 0)
        return r;
    if (state.webPort == 0) {
        // Port 0 lets the system choose; the option then reads the port in use.
        sockaddr_in a {};
        if (CurrentSocketLibrary().getsockname(TableSocketHandle(listener->Ref().index), &a) == 0)
            state.webPort = ntohs(a.sin_port);
    }
    // Stored only once it listens, so a failure above leaves the state without a listener and a
    // later listen can try again.
    state.webListener = std::move(listener);
    return 0;
}

int32_t OpenSecureWebListener(TcpComponentState& state, Security& security)
{
    if (state.secureWebListener)
        return 0;
    auto listener = std::make_unique<SockGen>();
    int32_t r = listener->Open(AF_INET, kSockListener, kNetProtocolEncryptedWeb);
    // Without a usable certificate and key the port is never opened.
    if (r == 0 && !listener->MakeEncryptedListener(security, false))
        r = kNetErrConnectionLost;
    if (r == 0)
        r = listener->Listen(state.sslPort, AF_INET, state.secureWebAddress);
    if (r != 0)
        return r;
    if (state.sslPort == 0) {
        sockaddr_in a {};
        if (CurrentSocketLibrary().getsockname(TableSocketHandle(listener->Ref().index), &a) == 0)
            state.sslPort = ntohs(a.sin_port);
    }
    state.secureWebListener = std::move(listener);
    return 0;
}

// One connection of a listener, appended to its list; false when the listener failed.
bool AcceptOn(TcpComponentState& state, SockGen& listener, bool encrypted)
{
    // Stays empty when no connection was waiting; that is not a failure, and the listener is kept.
    std::unique_ptr<Sock> accepted;
    uint32_t peer = 0;
    uint16_t port = 0;
    if (listener.Accept(accepted, peer, port) < 0)
        return false;
    if (accepted) {
        auto* c = new (std::nothrow) TcpConnection;
        if (c) {
            c->socket.reset(static_cast<SockGen*>(accepted.release()));
            c->socket->EnableWouldBlockFlag(true);
            c->encrypted = encrypted;
            c->peer.sin_family = AF_INET;
            // The listener hands out address and port in host order, and a sockaddr_in holds them
            // in network order.
            c->peer.sin_addr.s_addr = htonl(peer);
            c->peer.sin_port = htons(port);
            if (AddConnection(state, c) == 0)
                delete c;
        }
    }
    return true;
}

// A new web connection's head is read before it is announced; heads still coming are
// bounded per address and in all: past a bound the oldest of them is closed.
void LimitHeads(TcpComponentState& state, const TcpConnection& added)
{
    auto closeOldest = [&](auto&& counts) {
        // Connections are appended as they come, so the first match is the oldest. The new one is
        // passed over, and the loop is left right after the erase, which makes the iterator
        // invalid.
        for (auto it = state.plain.begin(); it != state.plain.end(); ++it) {
            TcpConnection* c = *it;
            if (c != &added && c->state == kStateHead && counts(*c)) {
                state.plain.erase(it);
                FreeConnection(c, kNetErrConnectionLost);
                return;
            }
        }
    };
    // The new connection is already in the list and is counted too. Closing one is enough, because
    // each accept adds one.
    size_t fromAddress = 0, all = 0;
    for (const TcpConnection* c : state.plain)
        if (c->state == kStateHead) {
            ++all;
            fromAddress += c->peer.sin_addr.s_addr == added.peer.sin_addr.s_addr ? 1 : 0;
        }
    // The address's own bound is tested first, so an address over its share loses one of its own
    // heads and not somebody else's.
    if (fromAddress > kTcpMostHeadsPerAddress)
        closeOldest([&](const TcpConnection& c) { return c.peer.sin_addr.s_addr == added.peer.sin_addr.s_addr; });
    else if (all > kTcpMostHeads)
        closeOldest([](const TcpConnection&) { return true; });
}

void Accept(TcpComponentState& state, NetCallBlock& block)
{
    // One call takes at most one connection from each listener, then walks the lists for one to
    // announce; connections beyond that wait for later accepts.
    if (state.webListener) {
        std::unique_ptr<Sock> accepted;
        uint32_t peer = 0;
        uint16_t port = 0;
        if (state.webListener->Accept(accepted, peer, port) < 0) {
            // A failed listener is dropped, so later accepts skip it and a new listen can open
            // another.
            state.webListener.reset();
            block.result = kNetErrBadHandle;
            return;
        }
        if (accepted) {
            auto* c = new (std::nothrow) TcpConnection;
            if (c) {
                c->socket.reset(static_cast<SockGen*>(accepted.release()));
                c->socket->EnableWouldBlockFlag(true);
                c->peer.sin_family = AF_INET;
                c->peer.sin_addr.s_addr = htonl(peer);
                c->peer.sin_port = htons(port);
                // Only connections of the plain listener have their heads read first; those of the
                // secure one are announced without it.
                const bool head = state.headTimeout > 0;
                if (head) {
                    c->state = kStateHead;
                    c->acceptedAt = NowMilliseconds();
                }
                if (AddConnection(state, c) == 0)
                    delete c;
                else if (head)
                    LimitHeads(state, *c);
            }
        }
    }
    PollTcpConnections(state.plain, block, true);
    // Result 0 means that a plain connection was announced and fills the block. The secure side
    // then waits for another accept, as a block carries one connection.
    if (block.result == 0 || !InUse())
        return;
    if (state.secureWebListener && !AcceptOn(state, *state.secureWebListener, true)) {
        state.secureWebListener.reset();
        block.result = kNetErrBadHandle;
        return;
    }
    PollTcpConnections(state.secure, block, true);
    if (block.result == 0 && block.connection != 0) {
        if (TcpConnection* c = FindConnection(state, block.connection)) {
            block.addressValue = c->peer.sin_addr.s_addr;
            block.nameValue = htonl(c->socket->LocalAddress());
        }
    }
}

// ---- selectors ----

void Initialise(NetCallBlock& block)
{
    ComponentGlobals& g = G();
    g.hostVersion = int16_t(block.value & 0xFFFF);
    g.magicSeen = block.count == kNetMagic;
    auto* state = new (std::nothrow) TcpComponentState;
    if (!state) {
        block.result = -1;
        return;
    }
    block.componentData = state;
    bool started = LoadSocketLibrary() == 0;
    if (started) {
        // Loading the library does not prove that sockets can be made, so one is created and
        // closed again as a trial.
        const int32_t probe = TableSocketCreate(AF_INET, kSockStream, kNetProtocolTcp);
        if (probe < 0) {
            UnloadSocketLibrary();
            started = false;
        } else {
            TableSocketClose(probe);
        }
    }
    // Undone before the instance is counted. With componentData null again, later calls on this
    // block return without work.
    if (!started) {
        block.result = -1;
        delete state;
        block.componentData = nullptr;
        return;
    }
    SetPName(state->links.publicationName, kDefaultServiceName);
    SetPName(state->links.searchName, kDefaultServiceName);
    SetPName(state->links.findName, kDefaultServiceName);
    ++g.instances;
    BuildCharsetTables();
    state->moduleInstance = block.moduleInstance;
    block.text = kComponentName;
    block.value = kNetTcpComponentId;
    block.optionCode = kNetCodeNewComponent;
}

void Release(NetCallBlock& block)
{
    auto* state = static_cast<TcpComponentState*>(block.componentData);
    // Release clears componentData, so a second release of the same block ends here and does not
    // lower the count twice.
    if (G().instances <= 0 || !state)
        return;
    UnwatchAll(*state);
    TcpReleaseLinks(state->links);
    ReleaseConnections(state->plain);
    ReleaseConnections(state->secure);
    state->lingering.clear();
    state->webListener.reset();
    state->secureWebListener.reset();
    delete state;
    // Matches the load in Initialise, and comes after the connections, lingering sockets and
    // listeners have been destroyed.
    UnloadSocketLibrary();
    block.componentData = nullptr;
    --G().instances;
}

void SetOption(TcpComponentState& state, NetCallBlock& block)
{
    const uint32_t code = block.optionCode;
    if (code == kNetOptServerPort) {
        // The port options are only stored here; a web listener that is already open keeps its
        // port.
        state.links.serverPort = uint16_t(block.value);
    } else if (code == kNetOptWebPort) {
        state.webPort = uint16_t(block.value);
    } else if (code == kNetOptSslPort) {
        state.sslPort = uint16_t(block.value);
    } else if (code == kNetOptWebAddress) {
        state.webAddress = uint32_t(block.value);
        state.secureWebAddress = uint32_t(block.value);
    } else if (code == kNetOptHeadTimeout) {
        // Zero or less means 5 seconds, so once this option has been set, the reading of heads
        // cannot be switched off with it.
        state.headTimeout = block.value > 0 ? block.value : 5;
    } else if (code == kNetOptIdleTimeout) {
        // Belongs to one connection and not to the instance, so the block must name a live one.
        TcpConnection* c = FindConnection(state, block.connection);
        if (!c)
            block.result = kNetErrConnectionLost;
        else
            c->idleTimeout = block.value;
    } else if (code == kNetOptAddressTable) {
        // Replaces the whole table. Null entries are skipped and count tells how many were kept:
        // three entries with one null give 2. A null table leaves it empty.
        state.links.accessPatterns.clear();
        const auto* const* patterns = static_cast<const char* const*>(block.data);
        for (int32_t i = 0; patterns && i < block.length; ++i)
            if (patterns[i])
                state.links.accessPatterns.emplace_back(patterns[i]);
        block.count = int32_t(state.links.accessPatterns.size());
    } else if (code == kNetOptBroadcast) {
        state.links.broadcastFlag = uint8_t(block.value & 0xFF);
        state.links.broadcast = state.links.broadcastFlag != 0;
    } else if (code == kNetOptBroadcastAddress) {
        state.links.broadcastAddress = uint32_t(block.value);
    } else if (code == kNetOptLinkAddress) {
        state.links.linkBindAddress = uint32_t(block.value);
    } else if (code == kNetOptReconnection) {
        G().reconnectionAllowed = block.value != 0;
    } else if (code == kNetOptCanEncrypt) {
    } else if (code == kNetOptLinkTimeout) {
        // Kept as a third and multiplied back when read, so the division's remainder is lost: 100
        // is stored as 33 and reads as 99.
        state.links.linkTimeout = block.value / 3;
    } else if (code == kNetOptPublicationName) {
        SetPName(state.links.publicationName, static_cast<const uint8_t*>(block.data));
    } else if (code == kNetOptSearchName) {
        SetPName(state.links.searchName, static_cast<const uint8_t*>(block.data));
    } else if (code == kNetOptFindName) {
        SetPName(state.links.findName, static_cast<const uint8_t*>(block.valuePointer));
    } else {
        block.result = kNetErrUnknownOption;
    }
}

void GetOption(TcpComponentState& state, NetCallBlock& block)
{
    // Names go to the caller's buffer with their length byte. The web port reads as the one the
    // system chose if the listener was opened with 0.
    const uint32_t code = block.optionCode;
    if (code == kNetOptServerPort)
        block.value = int16_t(state.links.serverPort);
    else if (code == kNetOptWebPort)
        block.value = state.webPort;
    else if (code == kNetOptCanEncrypt)
        block.result = 0;
    else if (code == kNetOptLinkTimeout)
        block.value = state.links.linkTimeout * 3;
    else if (code == kNetOptPublicationName)
        CopyPName(state.links.publicationName, block.valuePointer);
    else if (code == kNetOptSearchName)
        CopyPName(state.links.searchName, block.valuePointer);
    else if (code == kNetOptFindName)
        CopyPName(state.links.findName, block.valuePointer);
    else
        block.result = kNetErrUnknownOption;
}

void Resolve(TcpComponentState& state, NetCallBlock& block)
{
    // The same selector also gives an address back: with this option code it is freed and the
    // caller's pointer cleared.
    if (block.optionCode == kNetCodeDelete && block.address) {
        FreeNetAddress(block.address);
        block.address = nullptr;
        return;
    }
    block.address = block.name ? ResolveNetAddress(block.name, state.links.serverPort) : nullptr;
    // A name no lookup knows may be a database that a server announces.
    if (!block.address && block.name && state.links.broadcast)
        block.address = ResolveByDiscovery(state.links, block.name);
    if (!block.address)
        block.result = kNetErrNotResolved;
}

void Connect(TcpComponentState& state, NetCallBlock& block)
{
    // Kept for all instances, since the polls that later finish the connect take the security
    // object from there and not from the block.
    if (block.security)
        G().security = block.security;
    if (!block.address) {
        block.result = kNetErrBadHandle;
        return;
    }
    const bool encrypted = block.security != nullptr;
    const NetAddress& address = *block.address;
    auto* c = new (std::nothrow) TcpConnection;
    if (!c) {
        block.result = kNetErrBadHandle;
        return;
    }
    c->encrypted = encrypted;
    if (encrypted)
        c->peerName = PName(block.name);
    c->socket = std::make_unique<SockGen>();
    const int32_t opened =
        c->socket->Open(address.family, kSockStream, encrypted ? decltype(address.protocol)(kNetProtocolEncryptedWeb) : address.protocol);
    if (opened != 0) {
        delete c;
        block.result = opened;
        return;
    }
    c->socket->EnableWouldBlockFlag(true);
    c->state = kStateConnecting;
    // From here the caller's block must stay in place until its result is no longer 1.
    c->pending = &block;
    block.result = 1;
    c->peer = SocketAddressOf(address);
    c->openedByConnect = true;
    c->progressSeconds = NowSeconds();
    // Deleted directly, which bypasses the pending block, so its result is written by hand.
    if (AddConnection(state, c) == 0) {
        block.result = kNetErrBadHandle;
        delete c;
        return;
    }
    // Filled in before the poll, because a connect that fails at once frees the connection there.
    block.connection = c->id;
    block.second = c->id;
    // Sets the connect going without waiting for the caller's next poll. The connection may be
    // gone afterwards and is not touched again.
    PollOnce(ListOf(state, c));
}

void StartEncryption(TcpComponentState& state, NetCallBlock& block)
{
    if (block.security == nullptr) {
        block.result = -1;
        return;
    }
    G().security = block.security;
    TcpConnection* c = FindConnection(state, block.connection);
    // A connection that is already encrypted counts as success and is left alone.
    if (!c || c->encrypted) {
        block.result = c ? 0 : kNetErrConnectionLost;
        return;
    }
    // On failure the connection stays in the plain list, still unencrypted, and the caller decides
    // what to do with it.
    if (!c->socket->StartEncryption(*InUse(), PName(block.name))) {
        block.result = -1;
        return;
    }
    // List and flag change together, because ListOf finds the list by the flag; otherwise a later
    // close would search the wrong one and leave a freed pointer behind.
    Unlink(state.plain, c);
    c->encrypted = true;
    state.secure.push_back(c);
    block.result = 0;
}

void StartTransfer(TcpComponentState& state, NetCallBlock& block, int16_t newState, int32_t busyError)
{
    TcpConnection* c = FindConnection(state, block.connection);
    if (!c) {
        block.result = kNetErrConnectionLost;
        return;
    }
    // The one pending slot is free only in the idle state; a second transfer would overwrite the
    // first one's block. The caller chooses the error, so that it can name the kind of transfer
    // refused.
    if (c->state != kStateIdle) {
        block.result = busyError;
        return;
    }
    if (!block.data && block.length != 0) {
        block.result = kNetErrBadHandle;
        return;
    }
    c->state = newState;
    c->pending = &block;
    // Set before the first attempt, which overwrites it if the transfer finishes or fails at once.
    block.result = 1;
    c->progressSeconds = NowSeconds();
    // Tried at once: a send the socket takes whole, or a receive of what has already
    // arrived, is done without the caller waiting for the next poll (a wait is a
    // process switch and a round of the program's loop).
    if (StepTransfer(*c) == kStepRemove) {
        // No list walk surrounds this step, so the removal that PollTcpConnections would do is
        // done here. The block already has its error from StepTransfer.
        Unlink(ListOf(state, c), c);
        FreeConnection(c, kNetErrConnectionLost);
    }
}

void DrainLingering(TcpComponentState& state)
{
    const uint32_t now = NowSeconds();
    // The signed difference stays right when the seconds wrap around: with until at 102, second
    // 101 gives -1 and keeps the socket, second 102 gives 0 and drops it.
    std::erase_if(state.lingering, [&](LingeringSocket& l) { return !l.socket->Drain() || int32_t(now - l.until) >= 0; });
}

void CloseConnection(TcpComponentState& state, NetCallBlock& block)
{
    TcpConnection* c = FindConnection(state, block.connection);
    if (!c) {
        block.result = kNetErrConnectionLost;
        return;
    }
    // Done while the flag and the pointer are still valid, so that no poll meets the connection
    // again.
    Unlink(ListOf(state, c), c);
    if (!c->encrypted && c->socket && c->socket->IsOpen()) {
        c->socket->StartLingering();
        if (state.lingering.size() >= kMostLingering)
            state.lingering.erase(state.lingering.begin());
        // The socket moves out of the connection, so freeing the record below does not close it.
        state.lingering.push_back({ std::move(c->socket), NowSeconds() + kLingerSeconds });
    } else if (c->socket) {
        c->socket->Close();
    }
    // The error goes to a transfer still pending on the connection; the closing call's own result
    // stays 0.
    FreeConnection(c, kNetErrConnectionLost);
}

} // namespace

const uint8_t* TcpComponentName() { return kComponentName; }

Security* TcpSecurityInUse() { return InUse(); }
void TcpUseSecurity(void* security) { G().security = security; }
int16_t TcpHostVersion() { return G().hostVersion; }
bool TcpReconnectionAllowed() { return G().reconnectionAllowed; }
void TcpNoteLinkReestablished() { G().linkReestablished = true; }

int32_t TcpComponentLinkCount(const void* componentData)
{
    const auto* state = static_cast<const TcpComponentState*>(componentData);
    return state ? TcpLinkCount(state->links) : 0;
}

NetAddress* NewNetAddress(uint32_t ipv4, uint16_t port)
{
    // Takes the port in host order and stores it in network order, and the address as given. The
    // caller owns the record and returns it through FreeNetAddress; null means that memory ran
    // out.
    auto* a = new (std::nothrow) NetAddress;
    if (!a)
        return nullptr;
    a->family = AF_INET;
    a->port = htons(port);
    a->portAgain = a->port;
    a->ipv4 = ipv4;
    a->protocol = kNetProtocolTcp;
    LiveAddresses().insert(a);
    return a;
}

int32_t TcpComponentInstances() { return G().instances; }

int32_t TcpComponentConnectionCount(const void* componentData)
{
    const auto* state = static_cast<const TcpComponentState*>(componentData);
    // Includes connections still connecting or sending their head, but not lingering sockets,
    // which have left both lists.
    return state ? int32_t(state->plain.size() + state->secure.size()) : 0;
}

NetAddress* ResolveNetAddress(const uint8_t* name, uint16_t defaultPort)
{
    if (!name)
        return nullptr;
    std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    uint16_t port = defaultPort;
    // Accepts "host,port" and "host:port". A comma is looked for first, so in a text with both the
    // port follows the comma. A separator with nothing after it keeps the default port.
    size_t cut = text.find(',');
    if (cut == std::string::npos)
        cut = text.find(':');
    if (cut != std::string::npos) {
        const std::string portText = text.substr(cut + 1);
        text.resize(cut);
        if (!portText.empty()) {
            uint32_t value = 0;
            // The bound is tested after each digit, so the value cannot overflow: "70000" is
            // refused at its fifth digit.
            for (char ch : portText) {
                if (ch < '0' || ch > '9' || (value = value * 10 + uint32_t(ch - '0')) > 65535)
                    return nullptr; // not a port: refused, never cut to 16 bits
            }
            if (value == 0)
                return nullptr;
            port = uint16_t(value);
        }
    }
    uint32_t ipv4 = DottedDecimalToAddress(text.c_str());
    // 0 stands for no address. A text that is not dotted decimal is looked up as a host name,
    // unless it is empty or holds a tab.
    if (ipv4 == 0 && !text.empty() && text.find('\t') == std::string::npos) {
        ipv4 = LookUpHostAddress(text.c_str());
        // The lookup reports failure with all bits set, which is brought to the same 0 that is
        // tested below.
        if (ipv4 == 0xFFFFFFFFu)
            ipv4 = 0;
    }
    return ipv4 == 0 ? nullptr : NewNetAddress(ipv4, port);
}

void FreeNetAddress(NetAddress* address)
{
    // Only records made here are freed; anything else is left alone.
    if (LiveAddresses().erase(address))
        delete address;
}

void TcpComponentMain(NetCallBlock* blockPointer)
{
    if (!blockPointer)
        return;
    NetCallBlock& block = *blockPointer;
    // Handlers that set only errors rely on this 0, and an unknown selector answers with it too.
    block.result = 0;
    const int32_t selector = block.selector;
    if (selector == kNetInitialise) {
        Initialise(block);
        return;
    }
    auto* state = static_cast<TcpComponentState*>(block.componentData);
    if (!state || selector == 20 || selector == 26)
        return;
    if (selector == kNetReadServerListEx) {
        block.result = -1;
        return;
    }
    if (selector < 1 || selector >= kNetSelectorCount)
        return;
    ComponentGlobals& g = G();
    switch (selector) {
    case kNetIdlePoll:
        TcpPollLinks(state->links, block);
        DrainLingering(*state);
        if (g.security)
            PollTcpConnections(state->secure, block);
        if (g.linkReestablished) {
            block.length = kNetLinkReestablished;
            g.linkReestablished = false;
        }
        // The polls above leave 1 when nothing is announced; an idle poll reports success
        // regardless.
        block.result = 0;
        break;
    case kNetRelease: Release(block); break;
    case kNetResolve: Resolve(*state, block); break;
    case kNetSetOption: SetOption(*state, block); break;
    case kNetGetOption: GetOption(*state, block); break;
    case kNetAccept: Accept(*state, block); break;
    case kNetPollConnections:
        PollTcpConnections(state->plain, block);
        if (g.security && block.result != 0)
            PollTcpConnections(state->secure, block);
        break;
    case kNetCloseConnection: CloseConnection(*state, block); break;
    case kNetReceive: StartTransfer(*state, block, kStateReceiving, kNetErrReceivePending); break;
    case kNetSend: StartTransfer(*state, block, kStateSending, kNetErrSendPending); break;
    case kNetSendFromFile: {
        // The system copies only to a plain connection; an encrypted one is sent
        // through its library by the caller.
        const TcpConnection* c = FindConnection(*state, block.connection);
        // A file send needs its span even for length 0, since the step dereferences data. An
        // unknown connection goes on to StartTransfer, which reports it as lost.
        if (block.data == nullptr || (c != nullptr && c->encrypted))
            block.result = kNetErrBadHandle;
        else
            StartTransfer(*state, block, kStateSending, kNetErrSendPending);
        break;
    }
    case kNetListen: {
        // For later hosts the block decides, and a null there turns security off for all
        // instances. For earlier ones the object set before stays in use.
        if (g.hostVersion > kTcpHostVersionWithSecurity)
            g.security = block.security;
        block.result = OpenWebListener(*state);
        if (InUse() && InUse()->WebSSL()) {
            const int32_t secure = OpenSecureWebListener(*state, *InUse());
            // A host that gave the magic gets both outcomes apart; for another, the secure
            // listener's outcome replaces the plain one's.
            if (g.magicSeen)
                block.secondResult = secure;
            else
                block.result = secure;
        }
        break;
    }
    case kNetStopListening:
        // Only the listeners and unannounced heads end here; connections already announced go on.
        state->webListener.reset();
        state->secureWebListener.reset();
        // Heads still coming (or come but not taken) have nobody to serve them now.
        std::erase_if(state->plain, [](TcpConnection* c) {
            if (c->state != kStateHead && c->state != kStateHeadDone)
                return false;
            // Freeing inside the predicate works because erase_if asks once for each element and
            // only moves pointers afterwards.
            FreeConnection(c, kNetErrConnectionLost);
            return true;
        });
        break;
    case kNetIsEncrypted: {
        TcpConnection* c = FindConnection(*state, block.connection);
        // Result tells whether the connection exists, value whether it is encrypted.
        block.result = c ? 0 : 1;
        block.value = c && c->encrypted ? 1 : 0;
        break;
    }
    case kNetLocalAddresses:
        block.count = GetLocalIPv4Addresses(static_cast<uint32_t*>(block.data), block.length);
        break;
    case kNetConnect: Connect(*state, block); break;
    case kNetStartEncryption: StartEncryption(*state, block); break;
    case kNetStartServing: TcpStartServing(state->links, block); break;
    case kNetStopServing: TcpStopServing(state->links); break;
    case kNetPollServer: TcpPollServer(state->links, block); break;
    case kNetOpenChannel: TcpOpenChannel(state->links, block); break;
    case kNetCloseChannel: TcpCloseChannel(state->links, block); break;
    case kNetReceiveChannel: TcpReceiveChannel(state->links, block); break;
    case kNetSendChannel: TcpSendChannel(state->links, block); break;
    case kNetChannelBytes: TcpChannelBytes(state->links, block); break;
    case kNetQueueShort: TcpQueueShortMessage(state->links, block); break;
    case kNetSuspendServer: TcpSuspendServer(state->links, block); break;
    case kNetOpenServerList: TcpOpenServerList(state->links, block); break;
    case kNetCloseServerList: TcpCloseServerList(state->links, block); break;
    case kNetSendServerQuery: TcpSendServerQuery(state->links, block); break;
    case kNetReadServerList: TcpReadServerList(state->links, block); break;
    case kNetChooseServer: RunServerChooser(state->links, block); break;
    default: break;
    }
    // After a release the state is deleted and must not be touched; Release has already ended its
    // watches.
    if (selector != kNetRelease)
        UpdateWatches(*state);
}
