/*
 * Carries many message channels over one TCP connection, plain or encrypted, and finds servers by
 * UDP broadcast. Opening, sending, receiving or closing on a channel leaves the caller's block in
 * the channel's pending field with result 1; the polls then step the send and receive state
 * machines of the links, and these set the result. Outgoing bytes go from a channel's buffer
 * through the link's queue to the socket, and incoming bytes become messages on the channel that
 * their header names. Handles for links, channels and discovery sessions come from tables shared
 * by the whole process. A lost connection can be resumed by token, so that its channels live on.
 */
#include "net/transport/TcpLinks.h"

#include "host/Settings.h"
#include "net/transport/CryptoBridge.h"
#include "net/transport/TcpComponent.h"
#include "toolbox/IdTable.h"
#include "toolbox/Ticks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>

namespace {

// Channel states and send stages.
enum : int16_t {
    kChIdle = 0,
    kChReceivePending = 1,
    kChOpening = 2,
    kChClosing = 3,
    kChClosed = 4,
    kChSending = 6,
    kChClosedByPeer = 7,
    kChFailed = 8,
    kChDead = 9,
};
enum : int16_t {
    kStageNone = 0,
    kStageOpen = 2,
    kStageClose = 3,
    kStageClosed = 4,
    kStageShort = 5,
    kStageData = 6,
};
// Receive states of a link.
enum : int16_t {
    kRecvConnecting = 1,
    kRecvHandshake = 2,
    kRecvHeader = 3,
    kRecvSkip = 5,
    kRecvClosed = 6,
    kRecvData = 7,
};
// Send states of a link.
enum : int16_t {
    kSendHandshake = 0,
    kSendConnecting = 1,
    kSendConnected = 2,
    kSendIdle = 3,
    kSendChannel = 8,
    kSendControl = 9,
};
// What a link's step answers.
enum : int32_t { kLinkGone = 0, kLinkNothing = 1, kLinkMoved = 44 };

constexpr uint32_t kLegacyReconnectValue = 1111;
// The name starts at handshake byte 9, so 58 characters end at byte 66 and stay clear of the token
// at byte 68. The longest name sent, 62 characters, ends at byte 70 and leaves no room for a
// token.
constexpr uint8_t kTokenNameMost = 58; // the name leaves the field's last four bytes free

// Created as soon as its data header arrives, with data at full size, and filled in place by later
// polls. A link reads one message at a time, so on a channel only the last message can be
// incomplete.
struct Message {
    std::vector<uint8_t> data;
    int32_t length = 0;
    bool complete = false;
};

struct TcpChannel;

// The send queue's entries.
struct LLink {
    virtual ~LLink() = default;
    LLink* next = nullptr;
};

// One channel's place in a link's queue. The entry belongs to the queue but the channel does not,
// so a channel must leave through Unqueue before it is freed while its link lives on.
struct LinkProc final : LLink {
    explicit LinkProc(TcpChannel* c) : channel(c) {}
    TcpChannel* channel;
};

// Owns the entries it holds and deletes the leftovers in its destructor. PopFirst and Remove give
// the entry back to the caller, who must delete it.
class LQueue {
public:
    virtual ~LQueue()
    {
        while (LLink* l = PopFirst())
            delete l;
    }
    virtual int32_t Count() const { return count_; }
    virtual bool IsEmpty() const { return first_ == nullptr; }
    virtual void Append(LLink* l)
    {
        l->next = nullptr;
        (last_ ? last_->next : first_) = l;
        last_ = l;
        ++count_;
    }
    virtual LLink* PopFirst()
    {
        LLink* l = first_;
        if (l) {
            first_ = l->next;
            if (!first_)
                last_ = nullptr;
            --count_;
            l->next = nullptr;
        }
        return l;
    }
    // Unlinks without deleting. When the tail goes, its predecessor becomes the tail; when it was
    // the sole entry both ends are null, and the next Append starts again at first_.
    virtual bool Remove(LLink* entry)
    {
        LLink* before = nullptr;
        for (LLink* l = first_; l; before = l, l = l->next) {
            if (l != entry)
                continue;
            (before ? before->next : first_) = l->next;
            if (last_ == l)
                last_ = before;
            --count_;
            return true;
        }
        return false;
    }
    virtual void Apply(void (*function)(LLink*, void*), void* data)
    {
        for (LLink* l = first_; l;) {
            // Read before the call, so that the function may unlink or delete the entry it is
            // given.
            LLink* next = l->next;
            function(l, data);
            l = next;
        }
    }

private:
    LLink* first_ = nullptr;
    LLink* last_ = nullptr;
    int32_t count_ = 0;
};

// The single pending block is shared by open, send, receive and close, so state has to tell which
// of them it belongs to. stage tells what the buffer is carrying to the peer.
struct TcpChannel {
    TcpLink* link = nullptr;
    TcpLinkSide* side = nullptr; // the instance that made it, which frees it at the latest
    uint32_t handle = 0;
    uint16_t id = 0;
    int16_t receiving = 0;
    int16_t stage = kStageNone;
    int16_t state = kChIdle;
    // There is room beyond kTcpChannelBufferBytes because two things can share the buffer: a short
    // message with its header, and the header of a send or close put behind it before it has gone
    // out.
    uint8_t buffer[kTcpChannelBufferBytes + 2 * kTcpHeaderBytes + kTcpShortMessageMost] = {};
    int32_t bufferLength = 0;
    // The tail of a long send. It points into the caller's own data, which must stay valid until
    // the block's result is no longer 1.
    const uint8_t* rest = nullptr;
    int32_t restLength = 0;
    std::deque<Message> received;
    NetCallBlock* pending = nullptr;
    // The link's interval from before a receive overrode it, or -1 when no override is in force.
    int32_t savedKeepAlive = -1;
    // Stays true from Queue until the bytes are out, even after the queue entry has been popped.
    // Code that queues an interrupted channel again has to clear it first.
    bool queued = false;
};

} // namespace

// A connection with two state machines, receiveState for bytes in and sendState for bytes out. A
// channel opened by the peer sits in peerOpened until a server poll hands it out and in active
// from then on; a channel opened on this side goes straight to active.
struct TcpLink {
    TcpLinkSide* side = nullptr;
    std::unique_ptr<SockGen> socket;
    uint32_t handle = 0;
    uint8_t header[kTcpHeaderBytes] = {};
    // Body bytes still to be read and dropped because their channel does not exist.
    int64_t skip = 0;
    int16_t receiveState = kRecvHeader;
    int16_t sendState = kSendIdle;
    bool handshakeLengthRead = false;
    // In sixtieths of a second; 0 turns the keep-alive off.
    uint32_t keepAliveTicks = 0;
    uint32_t lastTraffic = 0;
    // 0 while the peer is heard, -1 once a keep-alive has been asked for, -2 after one more silent
    // interval.
    int32_t keepAliveStage = 0;
    uint32_t stageSince = 0;
    uint32_t controlSince = 0;
    bool openedByConnect = false;
    bool reestablished = false;
    bool holdReads = false; // a link announcing its return waits for the merge
    // A slot apart from the channels' buffers, so that a keep-alive can go out between two channel
    // sends without waiting for the rest of the queue.
    uint8_t control[kTcpHeaderBytes] = {};
    bool controlWaiting = false;
    LQueue queue;
    TcpChannel* sending = nullptr;
    // 0 while the channel's buffer goes out, 1 while its rest follows.
    int sendPart = 0;
    TcpChannel* receivingInto = nullptr;
    std::vector<TcpChannel*> peerOpened;
    std::vector<TcpChannel*> active;
    uint8_t handshake[kTcpHandshakeBytes] = {};
    NetAddress peer {};
    // The peer's IPv4 address in host order, by which a returning connection is compared with the
    // links already there.
    uint32_t sessionKey = 0;
    uint32_t tokenIssued = 0;    // server: the one its handshake carried
    uint32_t tokenOffered = 0;   // client: the one the server's handshake carried
    uint32_t tokenPresented = 0; // server: the value of the peer's re-established header
    bool gone = false;           // server: the peer went, the link waits for it to come back
    uint32_t goneSince = 0;
    // Set when a channel reaches kChClosed; CleanUp does nothing without it.
    bool channelFinished = false;
};

// A browsing session with its own socket. answers holds the strings of the last read and the
// caller's block points into it, so they last until the next read or the close of the session.
struct DiscoverySession {
    uint32_t handle = 0;
    std::vector<uint8_t> answers;
    std::unique_ptr<SockGen> socket;
    uint8_t service[32] = {};
    uint16_t port = 0;
};

namespace {

TbTypedIdTable<TcpLink>& LinkIds()
{
    static TbTypedIdTable<TcpLink> table(kNetIdLink);
    return table;
}

TbTypedIdTable<TcpChannel>& ChannelIds()
{
    static TbTypedIdTable<TcpChannel> table(kNetIdChannel);
    return table;
}

TbTypedIdTable<DiscoverySession>& SessionIds()
{
    static TbTypedIdTable<DiscoverySession> table(kNetIdSession);
    return table;
}

uint32_t Now() { return TbTicksGet(); }

void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t GetBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Lays out the 12 bytes that ProcessHeader reads: type, a zero, channel id and value, both high
// byte first, then 1 2 3 4 as a fixed tail. Channel 258 with value 10 gives 01 02 for the id and
// 00 00 00 0A for the value.
void WriteHeader(uint8_t* p, uint8_t type, uint16_t channel, uint32_t value)
{
    p[0] = type;
    p[1] = 0;
    p[2] = uint8_t(channel >> 8);
    p[3] = uint8_t(channel);
    PutBig32(p + 4, value);
    p[8] = 1;
    p[9] = 2;
    p[10] = 3;
    p[11] = 4;
}

// 0 means "no token" in the link's fields, and 1111 is what a client sends when it was offered
// none, so neither may be issued.
uint32_t NewToken()
{
    uint32_t token = 0;
    while (token == 0 || token == kLegacyReconnectValue)
        if (getrandom(&token, sizeof token, 0) != sizeof token)
            token = uint32_t(Now()) * 2654435761u;
    return token;
}

std::string DottedText(uint32_t hostOrder)
{
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", hostOrder >> 24, (hostOrder >> 16) & 0xFF, (hostOrder >> 8) & 0xFF,
                  hostOrder & 0xFF);
    return text;
}

sockaddr_in SocketAddress(uint32_t hostOrderAddress, uint16_t port)
{
    sockaddr_in s {};
    s.sin_family = AF_INET;
    s.sin_port = htons(port);
    s.sin_addr.s_addr = htonl(hostOrderAddress);
    return s;
}

bool SameService(const uint8_t* datagram, const uint8_t* pascal)
{
    return DiscoveryField(datagram, 1) == std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

// ---- channels ----

void EndPending(TcpChannel& c, int32_t result)
{
    // Clearing pending together with the result means that a block is ended once. The caller may
    // reuse it as soon as the result changes, so it must not be written again.
    if (c.pending) {
        c.pending->result = result;
        c.pending = nullptr;
    }
}

TcpChannel* FindChannel(uint32_t handle) { return ChannelIds().Lookup(handle); }

// The id table is shared by the instances, so a live handle that belongs to another side is
// answered with null as well.
TcpLink* FindLink(TcpLinkSide& side, uint32_t handle)
{
    TcpLink* l = LinkIds().Lookup(handle);
    return l && std::find(side.links.begin(), side.links.end(), l) != side.links.end() ? l : nullptr;
}

// Takes the channel out of its side's list and out of the id table, but not out of the link's
// lists or queue. The caller has to see to those, or they keep pointers to freed memory.
void FreeChannel(TcpChannel* c)
{
    EndPending(*c, kNetErrConnectionLost);
    if (c->side)
        std::erase(c->side->channels, c->handle);
    ChannelIds().Retire(c->handle);
    delete c;
}

// The new channel is registered and noted with its side but is in neither list of the link. Until
// the caller puts it in active or peerOpened, ChannelById cannot find it and its id still counts
// as free.
TcpChannel* NewChannel(TcpLink& link, uint16_t id)
{
    auto* c = new (std::nothrow) TcpChannel;
    if (!c)
        return nullptr;
    c->link = &link;
    c->id = id;
    c->handle = ChannelIds().Register(c);
    if (c->handle == 0) {
        delete c;
        return nullptr;
    }
    c->side = link.side;
    if (c->side)
        c->side->channels.push_back(c->handle);
    return c;
}

TcpChannel* ChannelById(TcpLink& link, uint16_t id)
{
    for (TcpChannel* c : link.active)
        if (c->id == id)
            return c;
    for (TcpChannel* c : link.peerOpened)
        if (c->id == id)
            return c;
    return nullptr;
}

// Gives the lowest id not in use: with 1 and 3 taken it answers 2. 0 means that none is left, and
// ProcessHeader opens no channel with id 0.
uint16_t FreeChannelId(TcpLink& link)
{
    for (uint32_t id = 1; id < 65536; ++id)
        if (!ChannelById(link, uint16_t(id)))
            return uint16_t(id);
    return 0;
}

// A channel has at most one entry in the queue. Bytes added to its buffer while it waits go out
// with that entry, because the length is read when the send begins.
void Queue(TcpLink& link, TcpChannel& c)
{
    if (c.queued)
        return;
    c.queued = true;
    link.queue.Append(new LinkProc(&c));
}

void Unqueue(TcpLink& link, TcpChannel* c)
{
    struct Find {
        TcpChannel* channel;
        LLink* found;
    } find { c, nullptr };
    // The cast holds because Queue fills this queue with LinkProc entries. The entry is noted here
    // and removed after the walk.
    link.queue.Apply(
        [](LLink* l, void* data) {
            auto* f = static_cast<Find*>(data);
            if (static_cast<LinkProc*>(l)->channel == f->channel)
                f->found = l;
        },
        &find);
    if (find.found && link.queue.Remove(find.found))
        delete find.found;
    c->queued = false;
    if (link.sending == c)
        link.sending = nullptr;
    if (link.receivingInto == c)
        link.receivingInto = nullptr;
}

// Hands the first received message to the receive waiting on it.
bool Deliver(TcpChannel& c)
{
    // The state test matters as much as the block: during an open, send or close, pending holds
    // that call's block, and an arriving message must not complete it. An unfinished message at
    // the front is left for a later poll.
    if (!c.pending || c.state != kChReceivePending || c.received.empty() || !c.received.front().complete)
        return false;
    Message& m = c.received.front();
    NetCallBlock& b = *c.pending;
    // The block must ask for exactly the message's length, which TcpChannelBytes tells beforehand.
    // A block of 8 bytes for a message of 10 ends with kNetErrLengthMismatch, and the message is
    // dropped all the same.
    if (m.length == b.length) {
        if (m.length > 0)
            std::memcpy(b.data, m.data.data(), size_t(m.length));
        b.result = 0;
    } else {
        b.result = kNetErrLengthMismatch;
    }
    c.received.pop_front();
    c.pending = nullptr;
    c.state = kChIdle;
    return true;
}

// ---- links ----

void RemoveLink(TcpLinkSide& side, TcpLink* link)
{
    side.links.erase(std::remove(side.links.begin(), side.links.end(), link), side.links.end());
    LinkIds().Retire(link->handle);
    delete link;
}

// The link is gone: its channels end what they wait for and stay as dead handles.
void FailLink(TcpLinkSide& side, TcpLink* link)
{
    // Active channels have users who hold their handles, so they stay until TcpCloseChannel or
    // TcpReleaseLinks frees them. A channel still in peerOpened was handed to nobody who could
    // close it, so it is freed here.
    for (auto* list : { &link->active, &link->peerOpened }) {
        for (TcpChannel* c : *list) {
            // A closing channel has reached what it asked for, so its close ends with 0.
            EndPending(*c, c->state == kChClosing ? 0 : kNetErrConnectionLost);
            c->state = kChDead;
            c->link = nullptr;
            c->queued = false;
            if (list == &link->peerOpened)
                FreeChannel(c);
        }
        list->clear();
    }
    while (LLink* l = link->queue.PopFirst())
        delete l;
    if (link->socket)
        link->socket->Close();
    RemoveLink(side, link);
}

// A server link whose peer went: kept for it to come back to when a token was issued.
void LoseLink(TcpLinkSide& side, TcpLink* link)
{
    // A link may wait if it is a server's, has issued a token and has not been marked gone before.
    // A client's link, or one whose name left no room for a token, goes at once.
    if (link->openedByConnect || link->tokenIssued == 0 || link->gone) {
        FailLink(side, link);
        return;
    }
    link->gone = true;
    link->goneSince = Now();
    link->socket.reset();
    if (link->sending) {
        // What was partly sent goes again, whole, on the socket the peer comes back with.
        link->sending->queued = false;
        // The queue entry was deleted when the send began while queued stayed true; without the
        // reset above, Queue would return at once and the channel would not be sent again.
        Queue(*link, *link->sending);
        link->sending = nullptr;
    }
    link->sendState = kSendIdle;
    link->receiveState = kRecvHeader;
}

int32_t OpenLinkSocket(TcpLink& link)
{
    link.socket = std::make_unique<SockGen>();
    Security* security = TcpSecurityInUse();
    const int32_t protocol =
        security && security->LinkEncryption() ? int32_t(kNetProtocolEncryptedLink) : int32_t(link.peer.protocol);
    return link.socket->Open(link.peer.family, kSockStream, protocol);
}

sockaddr_in PeerSocketAddress(const NetAddress& a)
{
    sockaddr_in s {};
    s.sin_family = sa_family_t(a.family);
    s.sin_port = a.port;
    s.sin_addr.s_addr = a.ipv4;
    return s;
}

// The client's link is encrypted from its first byte on when the structure says so.
bool EncryptIfAsked(TcpLink& link)
{
    Security* security = TcpSecurityInUse();
    // A structure without link encryption, or a socket that is already encrypted, leaves nothing
    // to do and counts as success.
    if (!security || !security->LinkEncryption() || link.socket->Ref().encrypted)
        return true;
    return link.socket->StartEncryption(*security, std::string());
}

// Makes the connection anew in one go, blocking until the connect is decided, and tells the server
// which session to resume. The link and its channels keep their handles. On false the link is
// still in its list without a usable connection, and the caller has to remove it.
bool ReconnectTcpLink(TcpLink& link)
{
    link.socket.reset();
    link.sending = nullptr;
    link.sendState = kSendConnecting;
    link.receiveState = kRecvConnecting;
    if (OpenLinkSocket(link) != 0)
        return false;
    const sockaddr_in address = PeerSocketAddress(link.peer);
    int32_t r;
    while ((r = link.socket->PollConnect(address)) == 1)
        usleep(1000);
    if (r != 0 || !EncryptIfAsked(link))
        return false;
    uint8_t header[kTcpHeaderBytes];
    // The header names channel 1, so the server also opens a channel on the new link. Its poll
    // hands that channel out together with the new link's handle, which the merge in TcpPollServer
    // needs.
    WriteHeader(header, kLinkReestablished, 1, 0);
    if (link.tokenOffered != 0) {
        PutBig32(header + 4, link.tokenOffered);
    } else {
        // Without a token the number goes low byte first, unlike other header values: 1111 is
        // 0x457, so the bytes are 57 04 00 00.
        header[4] = uint8_t(kLegacyReconnectValue & 0xFF);
        header[5] = uint8_t(kLegacyReconnectValue >> 8);
        header[6] = 0;
        header[7] = 0;
    }
    if (link.socket->Send(header, kTcpHeaderBytes) != 0)
        return false;
    link.lastTraffic = Now();
    link.keepAliveStage = 0;
    TcpNoteLinkReestablished();
    // Nothing queued survives the old connection. A waiting call ends with kNetErrReestablished
    // and its channel goes back to idle, ready for the call to be made again; channels that are
    // closed keep that state.
    while (LLink* l = link.queue.PopFirst())
        delete l;
    for (TcpChannel* c : link.active) {
        EndPending(*c, kNetErrReestablished);
        c->queued = false;
        c->bufferLength = 0;
        c->restLength = 0;
        c->stage = kStageNone;
        if (c->state != kChClosedByPeer && c->state != kChClosed)
            c->state = kChIdle;
        // The missing bytes of a half-read message cannot follow on the new connection, so the
        // part is dropped. Complete messages stay for the next receive.
        if (c->receiving == 1 && !c->received.empty() && !c->received.back().complete) {
            c->received.pop_back();
            c->receiving = 0;
        }
    }
    link.receivingInto = nullptr;
    // The new connection begins with the server's handshake, as every link does.
    link.receiveState = kRecvHandshake;
    link.handshakeLengthRead = false;
    // Holds channel bytes back until the handshake is in, when StepReceive sets kSendIdle.
    link.sendState = kSendConnected;
    return true;
}

// A failed read or send: re-established when allowed, else the link goes.
void LinkBroke(TcpLinkSide& side, TcpLink* link, bool& removed)
{
    if (link->openedByConnect && TcpReconnectionAllowed() && ReconnectTcpLink(*link))
        return;
    removed = true;
    LoseLink(side, link);
    // LoseLink may have deleted the link or kept it as gone, and the list tells which. The pointer
    // is compared here, not followed.
    removed = std::find(side.links.begin(), side.links.end(), link) == side.links.end();
}

void CompleteSend(TcpLink& link, TcpChannel& c)
{
    c.queued = false;
    c.bufferLength = 0;
    c.rest = nullptr;
    c.restLength = 0;
    switch (c.stage) {
    case kStageOpen:
        c.state = kChIdle;
        EndPending(c, 0);
        break;
    case kStageClose:
        c.state = kChClosed;
        c.stage = kStageClosed;
        EndPending(c, 0);
        // The channel is not freed here, since StepSend is still at work on its link; CleanUp does
        // that at the end of the step. The early return keeps kStageClosed from being reset below.
        link.channelFinished = true;
        return;
    case kStageData:
        c.state = kChIdle;
        EndPending(c, 0);
        break;
    // A short message has no waiting block and left the channel idle, so resetting the stage is
    // enough.
    default: break;
    }
    c.stage = kStageNone;
}

// The send half of a step: false when the link broke.
bool StepSend(TcpLink& link, bool& moved)
{
    // Send answers below 0 for a failure, 1 when unfinished and 0 when the whole run of bytes is
    // out. After a 1 the state stays as it is and the next poll makes the same call again.
    switch (link.sendState) {
    case kSendHandshake: {
        const int32_t r = link.socket->Send(link.handshake, kTcpHandshakeBytes);
        if (r < 0)
            return false;
        if (r == 0) {
            // The client sends no handshake of its own, so headers can follow in both directions
            // from here on.
            link.sendState = kSendIdle;
            link.receiveState = kRecvHeader;
            moved = true;
        }
        return true;
    }
    case kSendConnecting: {
        const int32_t r = link.socket->PollConnect(PeerSocketAddress(link.peer));
        if (r == 1)
            return true;
        if (r != 0 || !EncryptIfAsked(link))
            return false;
        link.sendState = kSendConnected;
        link.receiveState = kRecvHandshake;
        link.handshakeLengthRead = false;
        moved = true;
        return true;
    }
    // Connected, but the server's handshake has not been checked yet, so queued channels wait.
    case kSendConnected: return true;
    case kSendControl: {
        const int32_t r = link.socket->Send(link.control, kTcpHeaderBytes);
        if (r < 0)
            return false;
        if (r == 0) {
            link.sendState = kSendIdle;
            moved = true;
        }
        return true;
    }
    case kSendIdle:
        // A waiting control header goes ahead of the queued channels, but only between channel
        // sends: put into the middle of a message, it would be read as part of that message's
        // body.
        if (link.controlWaiting) {
            link.controlWaiting = false;
            link.sendState = kSendControl;
            link.controlSince = Now();
            return StepSend(link, moved);
        }
        if (LLink* l = link.queue.PopFirst()) {
            link.sending = static_cast<LinkProc*>(l)->channel;
            delete l;
            link.sendPart = 0;
            link.sendState = kSendChannel;
            return StepSend(link, moved);
        }
        return true;
    case kSendChannel: {
        TcpChannel* c = link.sending;
        if (!c) {
            link.sendState = kSendIdle;
            return true;
        }
        for (;;) {
            const bool first = link.sendPart == 0;
            const int32_t r = first ? link.socket->Send(c->buffer, c->bufferLength) : link.socket->Send(c->rest, c->restLength);
            if (r < 0) {
                // The link's reconnection or failure ends the channel's send.
                link.sending = nullptr;
                link.sendState = kSendIdle;
                return false;
            }
            if (r == 1)
                return true;
            moved = true;
            // The buffer held the header and the start of the data, and a long message goes on
            // with rest. No other channel gets a turn until both parts are out, since the peer
            // expects the body in one piece.
            if (first && c->restLength > 0) {
                link.sendPart = 1;
                continue;
            }
            link.sending = nullptr;
            link.sendState = kSendIdle;
            CompleteSend(link, *c);
            return true;
        }
    }
    default: return true;
    }
}

enum class HeaderOutcome { Fine, CloseLink };

// Acts on one whole header and sets receiveState to match the bytes that come next. A data header
// with value 5 leads to five body bytes in kRecvData or kRecvSkip; other types have no body, so
// the next read is a header again.
HeaderOutcome ProcessHeader(TcpLink& link)
{
    const uint8_t* h = link.header;
    if (h[8] != 1 && h[9] != 2 && h[10] != 3 && h[11] != 4)
        return link.active.empty() && link.peerOpened.empty() ? HeaderOutcome::CloseLink : HeaderOutcome::Fine;
    const uint8_t type = h[0];
    const uint16_t id = uint16_t(h[2] << 8 | h[3]);
    const uint32_t value = GetBig32(h + 4);
    TcpChannel* c = ChannelById(link, id);
    switch (type) {
    case kLinkKeepAlive:
    case kLinkAltKeepAlive:
        // The smaller interval wins and is sent back. With 900 here and 600 from the peer, this
        // side takes 600 and answers 600; a peer running the same code finds that no smaller than
        // its own and stays quiet, so the exchange ends.
        if (value > 0 && (link.keepAliveTicks == 0 || value < link.keepAliveTicks)) {
            link.keepAliveTicks = value;
            WriteHeader(link.control, kLinkKeepAlive, link.reestablished ? 1 : 0, link.keepAliveTicks);
            link.controlWaiting = true;
        }
        break;
    case kLinkReestablished:
        link.reestablished = true;
        link.tokenPresented = value;
        // Stops StepReceive right behind this header. What follows is meant for channels of the
        // earlier link and would be skipped here as unknown, so it stays with the socket until
        // TcpPollServer has decided on the merge.
        link.holdReads = true;
        [[fallthrough]];
    case kLinkOpen:
        // An open for an id already in use is ignored.
        if (!c && id != 0) {
            if (TcpChannel* n = NewChannel(link, id))
                link.peerOpened.push_back(n);
        }
        break;
    case kLinkClose:
        if (c) {
            // The channel and its received messages stay until its user closes it; a call that was
            // waiting on it ends here.
            c->state = kChClosedByPeer;
            c->stage = 7;
            EndPending(*c, kNetErrBadHandle);
        }
        break;
    case kLinkData:
        // Checked before the resize, so that a header cannot ask for a larger allocation and the
        // cast to int32_t keeps the value.
        if (value > uint32_t(kTcpMostMessageBytes))
            return HeaderOutcome::CloseLink;
        // Kept also for a channel the peer opened that no poll has handed out yet:
        // its first messages come right behind the open.
        if (c && c->state != kChDead) {
            Message m;
            m.length = int32_t(value);
            m.data.resize(value);
            // An empty message is complete with its header. No body read will finish it later, so
            // it is delivered right here.
            m.complete = value == 0;
            c->received.push_back(std::move(m));
            if (value == 0) {
                Deliver(*c);
            } else {
                c->receiving = 1;
                link.receivingInto = c;
                link.receiveState = kRecvData;
            }
        } else if (value > 0) {
            // The body must still be read off the socket, or its bytes would be taken for the next
            // header.
            link.skip = value;
            link.receiveState = kRecvSkip;
        }
        break;
    default: break;
    }
    return HeaderOutcome::Fine;
}

void Heard(TcpLink& link)
{
    link.lastTraffic = Now();
    link.keepAliveStage = 0;
}

// The receive half of a step.
enum class Received { Fine, Broke, Refused };

Received StepReceive(TcpLink& link, bool& moved)
{
    // The cap on rounds ends the step even when a peer keeps sending, so that the other links get
    // their turn.
    for (int round = 0; round < 256 && !link.holdReads; ++round) {
        switch (link.receiveState) {
        case kRecvHandshake: {
            if (!link.handshakeLengthRead) {
                const int32_t r = link.socket->ReceiveExact(link.handshake, 4);
                if (r < 0)
                    return Received::Broke;
                if (r == 1)
                    return Received::Fine;
                if (GetBig32(link.handshake) != uint32_t(kTcpHandshakeBytes))
                    return Received::Refused;
                // Remembered across polls: if the rest is not there yet, the next poll must go on
                // with it and not read four more bytes as a length.
                link.handshakeLengthRead = true;
            }
            const int32_t r = link.socket->ReceiveExact(link.handshake + 4, kTcpHandshakeBytes - 4);
            if (r < 0)
                return Received::Broke;
            if (r == 1)
                return Received::Fine;
            if (GetBig32(link.handshake + 4) != uint32_t(kTcpLinkVersion))
                return Received::Refused;
            // This byte is the length of the Pascal name that TcpOpenChannel points its caller to.
            // Cutting it to 62 keeps the name inside the handshake.
            link.handshake[8] = std::min<uint8_t>(link.handshake[8], 62);
            // A name of more than 58 characters reaches into the token's bytes, so they are not
            // read as a token then.
            link.tokenOffered = link.handshake[8] <= kTokenNameMost ? GetBig32(link.handshake + 68) : 0;
            link.receiveState = kRecvHeader;
            link.sendState = kSendIdle;
            Heard(link);
            moved = true;
            break;
        }
        case kRecvHeader: {
            const int32_t r = link.socket->ReceiveExact(link.header, kTcpHeaderBytes);
            if (r < 0)
                return Received::Broke;
            if (r == 1)
                return Received::Fine;
            Heard(link);
            moved = true;
            if (ProcessHeader(link) == HeaderOutcome::CloseLink)
                return Received::Refused;
            break;
        }
        case kRecvSkip: {
            uint8_t scratch[4096];
            // At most 4096 bytes go at a time: a skip of 10000 takes 4096, 4096 and 1808, over
            // more polls if the bytes come slowly.
            int32_t count = int32_t(std::min<int64_t>(link.skip, int64_t(sizeof scratch)));
            if (link.socket->ReceiveAvailable(scratch, count) < 0)
                return Received::Broke;
            if (count == 0)
                return Received::Fine;
            Heard(link);
            moved = true;
            link.skip -= count;
            if (link.skip <= 0)
                link.receiveState = kRecvHeader;
            break;
        }
        case kRecvData: {
            TcpChannel* c = link.receivingInto;
            if (!c || c->received.empty()) {
                link.receiveState = kRecvHeader;
                break;
            }
            Message& m = c->received.back();
            const int32_t r = link.socket->ReceiveExact(m.data.data(), m.length);
            if (r < 0)
                return Received::Broke;
            if (r == 1) {
                // Not the whole body is here. The read goes on while the socket still holds
                // buffered bytes, else it waits for the next poll.
                if (link.socket->Buffered() == 0)
                    return Received::Fine;
                continue;
            }
            Heard(link);
            moved = true;
            m.complete = true;
            c->receiving = 0;
            link.receivingInto = nullptr;
            link.receiveState = kRecvHeader;
            Deliver(*c);
            break;
        }
        default: return Received::Fine;
        }
    }
    return Received::Fine;
}

// Keep-alive: false when the peer stayed silent too long.
bool StepKeepAlive(TcpLink& link)
{
    // There is no test during set-up: a sendState below kSendIdle means that a connect or
    // handshake is still under way.
    if (link.keepAliveTicks == 0 || link.sendState < kSendIdle || link.receiveState == kRecvHandshake)
        return true;
    const uint32_t now = Now();
    const uint32_t interval = link.keepAliveTicks;
    // A control header that could not be written for a whole interval means that the connection
    // takes no bytes any more. The unsigned differences here stay right when the tick counter
    // wraps.
    if (link.sendState == kSendControl && now - link.controlSince > interval)
        return false;
    if (now - link.lastTraffic <= interval)
        return true;
    // With an interval of 900, a keep-alive is asked for after more than 900 silent ticks, stage
    // -2 follows after more than 900 further ones, and the link is given up after a third such
    // wait, about 45 seconds in all. Whatever is heard in between sets the stage back to 0.
    if (link.keepAliveStage == 0) {
        WriteHeader(link.control, kLinkKeepAlive, link.reestablished ? 1 : 0, interval);
        link.controlWaiting = true;
        link.keepAliveStage = -1;
        link.stageSince = now;
    } else if (now - link.stageSince > interval) {
        if (link.keepAliveStage == -1) {
            link.keepAliveStage = -2;
            link.stageSince = now;
        } else {
            return false;
        }
    }
    return true;
}

// Channels closed and cleaned up; a link left without channels then goes.
bool CleanUp(TcpLinkSide& side, TcpLink* link)
{
    // A fresh link has no channels yet and must not be taken for a finished one, so the flag, and
    // not the empty lists, starts the clean-up.
    if (!link->channelFinished)
        return true;
    link->channelFinished = false;
    std::vector<TcpChannel*> keep;
    for (TcpChannel* c : link->active) {
        if (c->state == kChClosed) {
            // A channel can be closed while its queue entry still waits, for instance after the
            // peer's close. Freed without this step, it would leave an entry that points at freed
            // memory.
            Unqueue(*link, c);
            FreeChannel(c);
        } else {
            keep.push_back(c);
        }
    }
    link->active.swap(keep);
    if (link->active.empty() && link->peerOpened.empty()) {
        FailLink(side, link);
        return false;
    }
    return true;
}

// One step of a link; `handed` gets a channel its peer opened (selector 5 only).
int32_t StepTcpLink(TcpLinkSide& side, TcpLink* link, int32_t selector, TcpChannel*& handed)
{
    // Handing out comes first and ends the step, so a poll reports one new channel at a time and
    // the others wait for the next call.
    if (selector == kNetPollServer && !link->peerOpened.empty()) {
        handed = link->peerOpened.front();
        link->peerOpened.erase(link->peerOpened.begin());
        link->active.push_back(handed);
        return kLinkMoved;
    }
    // A gone link keeps its channels and queue but has no socket, so neither half of the step may
    // run. Once the grace period is over it fails like any other link.
    if (link->gone) {
        if (Now() - link->goneSince > kTcpReconnectGraceTicks) {
            link->gone = false;
            FailLink(side, link);
            return kLinkGone;
        }
        return CleanUp(side, link) ? kLinkNothing : kLinkGone;
    }
    bool moved = false;
    bool removed = false;
    if (!StepSend(*link, moved)) {
        LinkBroke(side, link, removed);
        if (removed)
            return kLinkGone;
        // Neither removed nor gone means that the client has reconnected, and the step goes on
        // with the new socket.
        if (link->gone)
            return kLinkNothing;
    }
    const Received received = StepReceive(*link, moved);
    if (received == Received::Refused) {
        // A handshake or header that cannot be taken closes the link for good.
        FailLink(side, link);
        return kLinkGone;
    }
    if (received == Received::Broke) {
        LinkBroke(side, link, removed);
        if (removed)
            return kLinkGone;
        if (link->gone)
            return kLinkNothing;
    }
    if (!StepKeepAlive(*link)) {
        FailLink(side, link);
        return kLinkGone;
    }
    if (!CleanUp(side, link))
        return kLinkGone;
    return moved ? kLinkMoved : kLinkNothing;
}

// Walks the links until a walk moves nothing, but at most 64 times, so that a poll takes in what
// is ready and still ends under steady traffic. Result 0 means that a channel was handed out, 1
// that none was. activity reports movement if the caller asked for it.
void PollLinksFor(TcpLinkSide& side, NetCallBlock& block, int32_t selector)
{
    const bool report = block.activity == kNetActivityAsked;
    if (report)
        block.activity = 0;
    for (int walk = 0; walk < 64; ++walk) {
        bool activity = false;
        for (size_t i = 0; i < side.links.size();) {
            TcpLink* link = side.links[i];
            TcpChannel* handed = nullptr;
            const int32_t r = StepTcpLink(side, link, selector, handed);
            if (handed) {
                block.connection = handed->handle;
                block.second = link->handle;
                block.addressValue = link->peer.ipv4;
                block.result = 0;
                if (report)
                    block.activity = 1;
                return;
            }
            if (r == kLinkGone)
                continue; // the link left the list
            // Counted up only for a link that stayed. After a removal the next link has moved to
            // place i and would be stepped over.
            ++i;
            if (r == kLinkMoved) {
                activity = true;
                if (report)
                    block.activity = 1;
            }
        }
        if (!activity)
            break;
    }
    block.result = 1;
}

// The poll has set result to 1 beforehand, and that stands when nobody calls in, when a peer is
// refused and when a link is made. A new link shows up in a poll's result once its peer opens a
// channel.
void AcceptLink(TcpLinkSide& side, NetCallBlock& block)
{
    std::unique_ptr<Sock> accepted;
    uint32_t peer = 0;
    uint16_t port = 0;
    if (side.listener->Accept(accepted, peer, port) != 0) {
        // A failed accept drops the listener, so TcpStartServing can open a new one.
        side.listener.reset();
        block.result = kNetErrBadHandle;
        return;
    }
    if (!accepted)
        return;
    std::unique_ptr<SockGen> socket(static_cast<SockGen*>(accepted.release()));
    if (!LinkAccessAllowed(side.accessPatterns, peer)) {
        // A refused peer gets zeros where the handshake's length should be. StepReceive on a
        // client reads 0, finds it unequal to kTcpHandshakeBytes and closes for good, without
        // trying to reconnect. Each half is tried for about a tenth of a second at most, blocking
        // the poll meanwhile.
        const uint8_t zero[8] = {};
        for (int tries = 0; tries < 1000 && socket->Send(zero, 4) == 1; ++tries)
            usleep(100);
        for (int tries = 0; tries < 1000 && socket->Send(zero + 4, 4) == 1; ++tries)
            usleep(100);
        socket->Close();
        return;
    }
    auto* link = new (std::nothrow) TcpLink;
    if (!link)
        return;
    link->side = &side;
    link->socket = std::move(socket);
    link->socket->SetOptions(kSockStream);
    const size_t n = std::min<size_t>(std::strlen(side.serverName), 62);
    PutBig32(link->handshake, kTcpHandshakeBytes);
    PutBig32(link->handshake + 4, kTcpLinkVersion);
    link->handshake[8] = uint8_t(n);
    std::memcpy(link->handshake + 9, side.serverName, n);
    if (n <= kTokenNameMost) {
        link->tokenIssued = NewToken();
        PutBig32(link->handshake + 68, link->tokenIssued);
    }
    link->sendState = kSendHandshake;
    link->receiveState = kRecvHeader;
    link->handle = LinkIds().Register(link);
    if (link->handle == 0) {
        delete link;
        return;
    }
    // A time-out of 15 gives 900 ticks; zero or less gives 0, which turns the keep-alive off.
    link->keepAliveTicks = uint32_t(std::max(side.linkTimeout, 0)) * 60;
    link->lastTraffic = Now();
    link->sessionKey = peer;
    link->peer.family = AF_INET;
    link->peer.ipv4 = htonl(peer);
    link->peer.port = htons(port);
    link->peer.portAgain = link->peer.port;
    link->peer.protocol = kNetProtocolTcp;
    side.links.push_back(link);
    // Tells the poll's caller who came in: the address in network order, the port in host order.
    block.addressValue = htonl(peer);
    block.value = port;
}

void AnswerQueries(TcpLinkSide& side)
{
    if (!side.discovery)
        return;
    // Takes at most 64 datagrams in a poll, so that the poll still gets to its links.
    for (int i = 0; i < 64; ++i) {
        // One byte larger than a proper datagram, so that an oversized one shows a wrong length
        // and is not cut down to one that passes.
        uint8_t datagram[kDiscoveryBytes + 1];
        sockaddr_in from {};
        const int32_t got = side.discovery->ReceiveFrom(datagram, sizeof datagram, from);
        if (got < 0)
            return;
        if (got != kDiscoveryBytes)
            continue;
        if (!SameService(datagram, side.publicationName))
            continue;
        const std::string database = DiscoveryField(datagram, 2);
        // An empty database field asks for servers of whatever name, as TcpSendServerQuery does; a
        // filled one is answered only by a server of that name.
        if (!database.empty() && database != side.serverName)
            continue;
        side.discovery->SendTo(side.answer, kDiscoveryBytes, from);
    }
}

bool MatchFrom(const char* p, const char* t)
{
    for (;;) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (!*p)
                return true;
            for (; *t; ++t)
                if (MatchFrom(p, t))
                    return true;
            return false;
        }
        if (!*t)
            return !*p;
        if (!*p || (*p != '?' && *p != *t))
            return false;
        ++p;
        ++t;
    }
}

// ---- character sets ----

const uint8_t kMacToAnsiHigh[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, 0xAE, 0xA9, 0xAA, 0xB4, 0xA8, 0x23, 0xC6, 0xD8,
    0x83, 0xB1, 0x83, 0x83, 0xA5, 0xB5, 0x83, 0x83, 0x83, 0x83, 0x83, 0xAA, 0xB0, 0x83, 0xE6, 0xF8,
    0xBF, 0x83, 0xAC, 0x83, 0x83, 0x83, 0x83, 0xAB, 0xBB, 0x85, 0x83, 0xC0, 0xC3, 0xD5, 0x83, 0x83,
    0xAD, 0x83, 0x84, 0x84, 0xB4, 0x82, 0xF7, 0x83, 0xFF, 0xFF, 0x2F, 0xA4, 0x3C, 0x3E, 0x83, 0x83,
    0x87, 0xB7, 0x82, 0x84, 0xC2, 0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4, 0x83, 0xD2,
    0xDA, 0xDB, 0xD9, 0xB9, 0x83, 0x83, 0xAF, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83, 0x83,
};

const uint8_t kAnsiToMacHigh[128] = {
    0x80, 0x81, 0xAB, 0xC4, 0xD3, 0xC9, 0xA0, 0xE0, 0xF6, 0xE4, 0xA4, 0x3C, 0xCE, 0xC4, 0xC4, 0xC4,
    0xC4, 0xE2, 0xE2, 0xD3, 0xD2, 0xA5, 0xD0, 0xD1, 0xD3, 0xAA, 0xC4, 0x3E, 0xCF, 0xC4, 0xC4, 0xD9,
    0xC4, 0xC1, 0xA2, 0xA3, 0xDB, 0xB4, 0xC4, 0xA4, 0xAC, 0xA9, 0xBB, 0xC7, 0xC2, 0xF8, 0xA8, 0xC4,
    0xA1, 0xB1, 0xC4, 0xC4, 0xAB, 0xB5, 0xA6, 0xE1, 0xFE, 0xF5, 0xA1, 0xC8, 0xC4, 0xC4, 0xC4, 0xC0,
    0xCB, 0xE7, 0xE5, 0xCC, 0x80, 0x81, 0xAE, 0x82, 0xE9, 0x83, 0xE6, 0xE8, 0x93, 0x92, 0x94, 0x95,
    0xC4, 0x84, 0xF1, 0xEE, 0xEF, 0xCD, 0x85, 0xC4, 0xAF, 0xF4, 0xF2, 0xF3, 0x86, 0xC4, 0xC4, 0xA7,
    0x88, 0x87, 0x89, 0x8B, 0x8A, 0x8C, 0xBE, 0x8D, 0x8F, 0x8E, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,
    0xB6, 0x96, 0x98, 0x97, 0x99, 0x9B, 0x9A, 0xD6, 0xBF, 0x9D, 0x9C, 0x9E, 0x9F, 0xC4, 0xC4, 0xC4,
};

struct Charsets {
    uint8_t macToAnsi[256];
    uint8_t ansiToMac[256];
    bool on = true;
};

// BuildCharsetTables has to run before the first conversion. Until then the static tables are zero
// while on is already true, so converted bytes would become 0.
Charsets& Tables()
{
    static Charsets tables;
    return tables;
}

void Convert(const uint8_t* table, uint8_t* bytes, int32_t n)
{
    if (!Tables().on || !bytes || n < 1)
        return;
    for (int32_t i = n - 1; i >= 0; --i)
        bytes[i] = table[bytes[i]];
}

void QueryInto(uint8_t out[kDiscoveryBytes], const std::string& computer, const uint8_t* service,
               const std::string& database)
{
    FillDiscoveryDatagram(out, computer, std::string(reinterpret_cast<const char*>(service + 1), service[0]), database);
}

} // namespace

TcpLinkSide::TcpLinkSide() : broadcastAddress(BroadcastAddressSetting()) {}

uint32_t BroadcastAddressSetting()
{
    SettingsStore store(SettingsStore::UserFilePath());
    std::string text;
    if (store.GetString(kNetworkSettingsKey, kBroadcastAddressValue, text) != SettingsStatus::Ok)
        return kDefaultBroadcastAddress;
    in_addr address {};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && address.s_addr != 0 ? ntohl(address.s_addr)
                                                                                : kDefaultBroadcastAddress;
}
TcpLinkSide::~TcpLinkSide() { TcpReleaseLinks(*this); }

// ---- serving ----

void TcpStartServing(TcpLinkSide& side, NetCallBlock& block)
{
    if (TcpHostVersion() > 1647)
        TcpUseSecurity(block.security);
    // Already serving: the name, port and discovery answer in use stay as they are.
    if (side.listener)
        return;
    const uint8_t* name = block.text;
    const size_t n = name ? std::min<size_t>(name[0], 62) : 0;
    std::memset(side.serverName, 0, sizeof side.serverName);
    if (n)
        std::memcpy(side.serverName, name + 1, n);
    // Drops both sockets, so that a start that fails halfway leaves the side not serving.
    auto fail = [&](int32_t error) {
        side.listener.reset();
        side.discovery.reset();
        block.result = error;
    };
    Security* security = TcpSecurityInUse();
    const bool encrypted = security && security->ClientServerSSL();
    auto listener = std::make_unique<SockGen>();
    int32_t r = listener->Open(AF_INET, kSockListener, encrypted ? kNetProtocolEncryptedLink : kNetProtocolTcp);
    if (r == 0)
        r = listener->Listen(side.serverPort, AF_INET, side.linkBindAddress);
    if (r == 0 && encrypted && !listener->MakeEncryptedListener(*security, true))
        r = kNetErrBadHandle;
    if (r != 0)
        return fail(r);
    // With port 0 the system chooses. The port it took is read back because the discovery socket
    // binds to the same number.
    if (side.serverPort == 0) {
        sockaddr_in local {};
        socklen_t size = sizeof local;
        if (getsockname(listener->Descriptor(), reinterpret_cast<sockaddr*>(&local), &size) == 0)
            side.serverPort = ntohs(local.sin_port);
    }
    listener->Suspend(side.listenerSuspended);
    side.listener = std::move(listener);
    if (side.broadcast) {
        // The answer: computer name, published name and server name, TABs made "_".
        FillDiscoveryDatagram(side.answer, GetComputerNameText(),
                              std::string(reinterpret_cast<const char*>(side.publicationName + 1), side.publicationName[0]),
                              side.serverName);
        // A lone TAB as computer name marks a query, and names are split at a TAB in
        // ResolveByDiscovery, so an answer must not carry one.
        for (uint8_t& b : side.answer)
            if (b == '\t')
                b = '_';
        ConvertAnsiToMac(side.answer, kDiscoveryFieldBytes - 1);
        auto discovery = std::make_unique<SockGen>();
        if (discovery->Open(AF_INET, kSockDatagram, kNetProtocolUdp) != 0 ||
            discovery->BindDatagramTo(side.serverPort, side.linkBindAddress) != 0)
            return fail(kNetErrConnectionLost);
        discovery->Suspend(side.listenerSuspended);
        side.discovery = std::move(discovery);
    }
}

void TcpStopServing(TcpLinkSide& side)
{
    side.listener.reset();
    side.discovery.reset();
}

void TcpPollServer(TcpLinkSide& side, NetCallBlock& block)
{
    // Length 667 asks to merge the link in block.second, which announced its return, into the
    // session it had before. Result 1 means merged, and that link's handle is gone; 0 means that
    // nothing was merged.
    if (block.length == 667) {
        TcpLink* fresh = FindLink(side, block.second);
        block.result = 0;
        if (!fresh)
            return;
        // Reading resumes in either case: on this link when no session fits, else on the old link,
        // which takes over the socket.
        fresh->holdReads = false;
        if (!fresh->reestablished || !fresh->socket)
            return;
        const bool encrypted = fresh->socket->Ref().encrypted;
        for (TcpLink* old : side.links) {
            if (old == fresh || old->sessionKey != fresh->sessionKey || old->openedByConnect)
                continue;
            // On a plain connection the address is not enough, since several clients can share
            // one. The old link must have issued a token, and the new link must have presented
            // that same number.
            if (!encrypted && (old->tokenIssued == 0 || old->tokenIssued != fresh->tokenPresented))
                continue;
            // The session goes on over the new connection.
            old->socket = std::move(fresh->socket);
            old->gone = false;
            // The client has been given the token in the new link's handshake and will present
            // that one next time, so the old number must be replaced.
            old->tokenIssued = fresh->tokenIssued;
            old->reestablished = true;
            old->receiveState = kRecvHeader;
            if (old->sending) {
                old->sending->queued = false;
                Queue(*old, *old->sending);
                old->sending = nullptr;
            }
            // If the new link had not finished writing its handshake, the old one carries on with
            // it, using the bytes copied below; the client accepts nothing else first.
            old->sendState = fresh->sendState == kSendHandshake ? kSendHandshake : kSendIdle;
            std::memcpy(old->handshake, fresh->handshake, sizeof old->handshake);
            if (old->receivingInto) {
                TcpChannel* c = old->receivingInto;
                // The rest of a half-read message cannot come on the new connection, so the part
                // is dropped.
                if (!c->received.empty() && !c->received.back().complete)
                    c->received.pop_back();
                c->receiving = 0;
                old->receivingInto = nullptr;
            }
            Heard(*old);
            for (TcpChannel* c : fresh->peerOpened)
                FreeChannel(c);
            fresh->peerOpened.clear();
            for (TcpChannel* c : fresh->active) {
                // These channels were already handed out, so their handles stay usable as dead
                // ones until their users close them.
                c->state = kChDead;
                c->link = nullptr;
                EndPending(*c, kNetErrConnectionLost);
            }
            fresh->active.clear();
            RemoveLink(side, fresh);
            block.result = 1;
            return;
        }
        return;
    }
    block.result = 1;
    if (side.listener) {
        AcceptLink(side, block);
        if (block.result != 1)
            return;
    }
    AnswerQueries(side);
    const uint32_t peer = block.addressValue;
    const int32_t port = block.value;
    PollLinksFor(side, block, kNetPollServer);
    if (block.result != 0) {
        block.addressValue = peer;
        block.value = port;
    }
}

void TcpPollLinks(TcpLinkSide& side, NetCallBlock& block)
{
    // PollLinksFor writes 1 for this selector, since it hands out no channel, and that must not
    // overwrite the caller's result. Channels that peers opened keep waiting for selector 5.
    const int32_t result = block.result;
    PollLinksFor(side, block, kNetIdlePoll);
    block.result = result;
}

void TcpOpenChannel(TcpLinkSide& side, NetCallBlock& block)
{
    if (TcpHostVersion() > 1647)
        TcpUseSecurity(block.security);
    const NetAddress* a = block.address;
    if (!a) {
        block.result = kNetErrBadHandle;
        return;
    }
    TcpLink* link = nullptr;
    // Channels to the same address and port share a link, so a second open there makes no new
    // connection.
    for (TcpLink* l : side.links)
        if (l->openedByConnect && l->peer.family == AF_INET && l->peer.port == a->port && l->peer.ipv4 == a->ipv4)
            link = l;
    // Length 666 asks to reconnect the existing link at once and opens no channel. If that fails,
    // the link goes and its channels are left dead.
    if (block.length == 666) {
        if (!link || !ReconnectTcpLink(*link)) {
            if (link)
                FailLink(side, link);
            block.result = kNetErrBadHandle;
            return;
        }
        block.second = link->handle;
        return;
    }
    if (!link) {
        link = new (std::nothrow) TcpLink;
        if (!link) {
            block.result = kNetErrBadHandle;
            return;
        }
        link->side = &side;
        link->receiveState = kRecvConnecting;
        link->sendState = kSendConnecting;
        link->openedByConnect = true;
        link->peer = *a;
        link->peer.family = AF_INET;
        link->handle = LinkIds().Register(link);
        if (link->handle == 0 || OpenLinkSocket(*link) != 0) {
            LinkIds().Retire(link->handle);
            delete link;
            block.result = kNetErrBadHandle;
            return;
        }
        side.links.push_back(link);
    }
    link->keepAliveTicks = uint32_t(std::max(side.linkTimeout, 0)) * 60;
    link->lastTraffic = Now();
    const uint16_t id = FreeChannelId(*link);
    TcpChannel* c = id ? NewChannel(*link, id) : nullptr;
    if (!c) {
        block.result = kNetErrBadHandle;
        return;
    }
    // The open header waits in the queue until connect and handshake are done. The block ends with
    // 0 once the header has been written; no answer from the peer is awaited.
    c->state = kChOpening;
    c->stage = kStageOpen;
    WriteHeader(c->buffer, kLinkOpen, id, 0);
    c->bufferLength = kTcpHeaderBytes;
    c->pending = &block;
    block.result = 1;
    link->active.push_back(c);
    Queue(*link, *c);
    // Points into the link at the server's name, a Pascal string. On a new link it is empty until
    // the handshake arrives, and it is valid only as long as the link exists.
    block.name = link->handshake + 8;
    block.text = link->handshake + 8;
    block.connection = c->handle;
    block.second = link->handle;
}

void TcpCloseChannel(TcpLinkSide&, NetCallBlock& block)
{
    TcpChannel* c = FindChannel(block.connection);
    if (!c) {
        block.result = kNetErrBadHandle;
        return;
    }
    // With the link gone there is no peer to tell, so the channel is freed at once and the block's
    // result is left as it came.
    if (c->state == kChDead || !c->link) {
        FreeChannel(c);
        return;
    }
    TcpLink& link = *c->link;
    if (c->state == kChClosedByPeer || c->state == kChFailed) {
        // The peer closed first, so no close header is sent. CleanUp frees the channel in a later
        // poll, and the link too if it has no other channel.
        c->state = kChClosed;
        link.channelFinished = true;
        return;
    }
    if (c->state == kChClosing) {
        block.result = kNetErrBadHandle;
        return;
    }
    // Nothing may be added to a buffer that is being written, so the close has to be tried again
    // later. The second test catches an open or a short message on its way out, when the state is
    // not kChSending.
    if (c->state == kChSending || link.sending == c) {
        block.result = kNetErrSendPending;
        return;
    }
    EndPending(*c, kNetErrBadHandle);
    // What still waits in the queue must go out before the close. A queued open is 12 bytes, the
    // close header goes behind it, and the 24 bytes leave in one send; the Queue call below then
    // finds the channel queued already.
    if (!c->queued)
        c->bufferLength = 0;
    WriteHeader(c->buffer + c->bufferLength, kLinkClose, c->id, 0);
    c->bufferLength += kTcpHeaderBytes;
    c->stage = kStageClose;
    c->state = kChClosing;
    c->pending = &block;
    block.result = 1;
    Queue(link, *c);
}

void TcpReceiveChannel(TcpLinkSide&, NetCallBlock& block)
{
    TcpChannel* c = FindChannel(block.connection);
    if (!c) {
        block.result = kNetErrBadHandle;
        return;
    }
    if (c->link && TcpHostVersion() > 1647) {
        TcpLink& link = *c->link;
        // A positive activity sets the keep-alive in seconds, for the whole link and so for the
        // channels that share it. With 900 ticks in force, 60 makes it 3600, and a later call with
        // 0 brings back 900. Only the first override saves the old value; a negative one changes
        // nothing.
        if (block.activity > 0) {
            if (c->savedKeepAlive < 0)
                c->savedKeepAlive = int32_t(link.keepAliveTicks);
            link.keepAliveTicks = uint32_t(block.activity) * 60;
            Heard(link);
        } else if (block.activity == 0 && c->savedKeepAlive >= 0) {
            link.keepAliveTicks = uint32_t(c->savedKeepAlive);
            c->savedKeepAlive = -1;
        }
    }
    if (c->state == kChDead || c->state == kChFailed || c->state == kChClosedByPeer) {
        // What arrived before the peer went is still handed out.
        if (c->received.empty() || !c->received.front().complete || c->pending) {
            block.result = kNetErrConnectionLost;
            return;
        }
        // Deliver works only in the receive-pending state and leaves the channel idle, so the
        // state is lent for the call and then put back. Otherwise a dead channel would look usable
        // again.
        const int16_t keep = c->state;
        c->state = kChReceivePending;
        c->pending = &block;
        Deliver(*c);
        c->state = keep;
        return;
    }
    if (c->state != kChIdle || (block.length > 0 && !block.data) || block.length < 0) {
        // kNetErrReceivePending is the answer for whatever occupies the channel, an open or a send
        // included.
        block.result = c->state != kChIdle ? kNetErrReceivePending : kNetErrBadHandle;
        return;
    }
    c->state = kChReceivePending;
    c->pending = &block;
    // Set before Deliver, which completes the block at once when a whole message is already here.
    block.result = 1;
    Deliver(*c);
}

void TcpSendChannel(TcpLinkSide&, NetCallBlock& block)
{
    TcpChannel* c = FindChannel(block.connection);
    if (!c || !c->link || (c->state != kChIdle) || (c->stage != kStageNone && c->stage != kStageShort) ||
        block.length < 0 || (block.length > 0 && !block.data) || block.length > kTcpMostMessageBytes) {
        block.result = c && (c->state == kChDead || c->state == kChFailed) ? kNetErrConnectionLost : kNetErrBadHandle;
        return;
    }
    // A short message that still waits keeps its place at the front and this one is put behind it,
    // so both leave in order and in one send.
    if (c->stage != kStageShort)
        c->bufferLength = 0;
    WriteHeader(c->buffer + c->bufferLength, kLinkData, c->id, uint32_t(block.length));
    c->bufferLength += kTcpHeaderBytes;
    // With room for 20 bytes and a message of 50, 20 are copied, rest points at byte 20 and
    // restLength is 30. Behind a long short message this can be negative; then nothing is copied
    // and the whole message goes from the caller's data.
    const int32_t fits = std::min(block.length, kTcpChannelBufferBytes - c->bufferLength);
    if (fits > 0)
        std::memcpy(c->buffer + c->bufferLength, block.data, size_t(fits));
    c->bufferLength += std::max(fits, 0);
    c->rest = static_cast<const uint8_t*>(block.data) + std::max(fits, 0);
    c->restLength = block.length - std::max(fits, 0);
    c->stage = kStageData;
    c->state = kChSending;
    c->pending = &block;
    block.result = 1;
    Queue(*c->link, *c);
}

// Answers the length of the first complete message, even on a closed or dead channel, so that what
// arrived earlier can still be fetched. With none it answers 0 while more may come and -1 when the
// channel is closed or lost. An empty message gives 0 too.
void TcpChannelBytes(TcpLinkSide&, NetCallBlock& block)
{
    TcpChannel* c = FindChannel(block.connection);
    if (!c) {
        block.result = -1;
        return;
    }
    if (!c->received.empty() && c->received.front().complete)
        block.result = c->received.front().length;
    else
        block.result = c->state == kChClosedByPeer || c->state == kChFailed || c->state == kChDead ? -1 : 0;
}

void TcpQueueShortMessage(TcpLinkSide&, NetCallBlock& block)
{
    TcpChannel* c = FindChannel(block.connection);
    if (!c || !c->link || c->state != kChIdle || c->stage != kStageNone || block.length < 0 ||
        block.length > kTcpShortMessageMost || (block.length > 0 && !block.data)) {
        block.result = kNetErrBadHandle;
        return;
    }
    // The message is copied, so the caller's data may go, and no block is kept: the call is done
    // while the bytes still wait. The state stays idle, which lets TcpSendChannel or
    // TcpCloseChannel add to the buffer.
    WriteHeader(c->buffer, kLinkData, c->id, uint32_t(block.length));
    if (block.length > 0)
        std::memcpy(c->buffer + kTcpHeaderBytes, block.data, size_t(block.length));
    c->bufferLength = kTcpHeaderBytes + block.length;
    c->stage = kStageShort;
    Queue(*c->link, *c);
}

void TcpSuspendServer(TcpLinkSide& side, NetCallBlock& block)
{
    // Remembered even when not serving, since TcpStartServing applies it to the sockets it opens.
    side.listenerSuspended = block.value != 0;
    if (side.listener)
        side.listener->Suspend(side.listenerSuspended);
    if (side.discovery)
        side.discovery->Suspend(side.listenerSuspended);
}

void TcpReleaseLinks(TcpLinkSide& side)
{
    while (!side.links.empty())
        FailLink(side, side.links.back());
    // Channels of links that went, which nobody closed.
    while (!side.channels.empty()) {
        // FreeChannel erases the handle from side.channels, which moves the loop on; a handle that
        // no longer leads to a channel is popped instead.
        TcpChannel* c = ChannelIds().Lookup(side.channels.back());
        if (c)
            FreeChannel(c);
        else
            side.channels.pop_back();
    }
    for (DiscoverySession* s : side.sessions) {
        SessionIds().Retire(s->handle);
        delete s;
    }
    side.sessions.clear();
    side.listener.reset();
    side.discovery.reset();
}

void TcpLinkDescriptors(const TcpLinkSide& side, std::vector<int>& out)
{
    // The listener and the discovery socket are read by the serving side's own poll
    // (selector 5), not by the loop's: waking the loop for them would spin it.
    // A link holding its reads until it is merged would wake the loop for nothing.
    for (const TcpLink* l : side.links)
        if (l->socket && !l->holdReads && l->socket->Descriptor() >= 0)
            out.push_back(l->socket->Descriptor());
}

int32_t TcpLinkCount(const TcpLinkSide& side) { return int32_t(side.links.size()); }

int TcpLinkSocketDescriptor(uint32_t linkHandle)
{
    // -1 covers both an unknown handle and a link that waits for its peer without a socket.
    const TcpLink* l = LinkIds().Lookup(linkHandle);
    return l && l->socket ? l->socket->Descriptor() : -1;
}

// ---- access ----

bool MatchWildcard(const char* pattern, const char* text)
{
    return pattern && text && MatchFrom(pattern, text);
}

bool LinkAccessAllowed(const std::vector<std::string>& patterns, uint32_t peerHostOrder)
{
    if (patterns.empty())
        return true;
    const std::string peer = DottedText(peerHostOrder);
    for (const std::string& p : patterns) {
        if (p.empty() || (p[0] != '+' && p[0] != '-'))
            continue;
        if (MatchWildcard(p.c_str() + 1, peer.c_str()))
            return p[0] == '+';
    }
    return false;
}

// ---- discovery ----

void BuildCharsetTables()
{
    Charsets& t = Tables();
    for (int i = 0; i < 128; ++i) {
        t.macToAnsi[i] = uint8_t(i);
        t.ansiToMac[i] = uint8_t(i);
        t.macToAnsi[128 + i] = kMacToAnsiHigh[i];
        t.ansiToMac[128 + i] = kAnsiToMacHigh[i];
    }
    // The system's code page is taken as a single-byte one: conversion on.
    t.on = true;
}

void ConvertAnsiToMac(uint8_t* bytes, int32_t n) { Convert(Tables().ansiToMac, bytes, n); }
void ConvertMacToAnsi(uint8_t* bytes, int32_t n) { Convert(Tables().macToAnsi, bytes, n); }

std::string GetComputerNameText()
{
    char name[256] = {};
    // One byte is held back, so that the name ends with a zero even when it fills the buffer.
    if (CurrentSocketLibrary().gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return std::string(name).substr(0, 32);
}

void FillDiscoveryDatagram(uint8_t out[kDiscoveryBytes], const std::string& computer, const std::string& service,
                           const std::string& database)
{
    // Unused bytes must be zero because DiscoveryField finds the end of a text by them; longer
    // texts are cut so that at least one zero remains in a field.
    std::memset(out, 0, kDiscoveryBytes);
    const std::string* fields[3] = { &computer, &service, &database };
    for (int i = 0; i < 3; ++i)
        std::memcpy(out + i * kDiscoveryFieldBytes, fields[i]->data(),
                    std::min<size_t>(fields[i]->size(), kDiscoveryFieldBytes - 1));
}

std::string DiscoveryField(const uint8_t* datagram, int32_t field)
{
    const char* p = reinterpret_cast<const char*>(datagram + field * kDiscoveryFieldBytes);
    return std::string(p, strnlen(p, kDiscoveryFieldBytes - 1));
}

void TcpOpenServerList(TcpLinkSide& side, NetCallBlock& block)
{
    auto* s = new (std::nothrow) DiscoverySession;
    if (!s) {
        block.result = -1;
        return;
    }
    s->socket = std::make_unique<SockGen>();
    // A copy, so that a later change of the side's search name leaves this session as it was.
    std::memcpy(s->service, side.searchName, sizeof s->service);
    s->port = side.serverPort;
    // Port 0 takes a free port, which cannot clash with a server on this machine; AnswerQueries
    // replies to the sender's address, so the answers find it. Registering comes last, and a
    // failure at any point deletes the session.
    if (s->socket->Open(AF_INET, kSockDatagram, kNetProtocolUdp) != 0 || s->socket->BindDatagramTo(0, side.linkBindAddress) != 0 ||
        (s->handle = SessionIds().Register(s)) == 0) {
        delete s;
        block.result = -1;
        return;
    }
    side.sessions.push_back(s);
    block.addressValue = s->handle;
}

namespace {

DiscoverySession* FindSession(TcpLinkSide& side, uint32_t handle)
{
    DiscoverySession* s = SessionIds().Lookup(handle);
    return s && std::find(side.sessions.begin(), side.sessions.end(), s) != side.sessions.end() ? s : nullptr;
}

} // namespace

void TcpCloseServerList(TcpLinkSide& side, NetCallBlock& block)
{
    DiscoverySession* s = FindSession(side, block.addressValue);
    if (!s) {
        block.result = kNetErrBadHandle;
        return;
    }
    side.sessions.erase(std::remove(side.sessions.begin(), side.sessions.end(), s), side.sessions.end());
    SessionIds().Retire(s->handle);
    delete s;
}

void TcpSendServerQuery(TcpLinkSide& side, NetCallBlock& block)
{
    DiscoverySession* s = FindSession(side, block.addressValue);
    if (!s) {
        block.result = kNetErrBadHandle;
        return;
    }
    uint8_t query[kDiscoveryBytes];
    // With the computer and database fields empty, servers of the service answer whatever their
    // name. Nothing waits here; later TcpReadServerList calls collect the answers.
    QueryInto(query, std::string(), s->service, std::string());
    if (s->socket->SendTo(query, kDiscoveryBytes, SocketAddress(side.broadcastAddress, side.serverPort)) < 0)
        block.result = kNetErrConnectionLost;
}

void TcpReadServerList(TcpLinkSide& side, NetCallBlock& block)
{
    DiscoverySession* s = FindSession(side, block.addressValue);
    if (!s) {
        block.result = kNetErrBadHandle;
        return;
    }
    // The list holds just what arrived since the last read. Clearing it also ends the life of the
    // strings that an earlier block.data pointed to.
    s->answers.clear();
    int32_t count = 0;
    for (;;) {
        uint8_t datagram[kDiscoveryBytes + 1];
        sockaddr_in from {};
        const int32_t got = s->socket->ReceiveFrom(datagram, sizeof datagram, from);
        if (got < 0)
            break;
        if (got != kDiscoveryBytes || !SameService(datagram, s->service))
            continue;
        for (int f = 0; f < 3; ++f)
            ConvertMacToAnsi(datagram + f * kDiscoveryFieldBytes, kDiscoveryFieldBytes - 1);
        const std::string texts[3] = { DiscoveryField(datagram, 2), DiscoveryField(datagram, 0),
                                       DottedText(ntohl(from.sin_addr.s_addr)) };
        for (const std::string& t : texts) {
            s->answers.push_back(uint8_t(t.size()));
            s->answers.insert(s->answers.end(), t.begin(), t.end());
        }
        ++count;
    }
    block.data = s->answers.empty() ? nullptr : s->answers.data();
    block.length = count;
}

NetAddress* ResolveByDiscovery(TcpLinkSide& side, const uint8_t* name)
{
    if (!name)
        return nullptr;
    std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    std::string database = text, computer;
    // The name may be a database, a TAB and a computer. Without a TAB the whole text is the
    // database, and the first server to answer is taken.
    if (const size_t tab = text.find('\t'); tab != std::string::npos) {
        database = text.substr(0, tab);
        computer = text.substr(tab + 1);
    }
    database = database.substr(0, 31);
    computer = computer.substr(0, 31);
    SockGen socket;
    if (socket.Open(AF_INET, kSockDatagram, kNetProtocolUdp) != 0 || socket.BindDatagramTo(0, side.linkBindAddress) != 0)
        return nullptr;
    uint8_t query[kDiscoveryBytes];
    // The lone TAB in the computer field marks this as a query, so that the loop below can pass
    // over such datagrams.
    QueryInto(query, "\t", side.findName, database);
    ConvertAnsiToMac(query + 2 * kDiscoveryFieldBytes, kDiscoveryFieldBytes - 1);
    if (socket.SendTo(query, kDiscoveryBytes, SocketAddress(side.broadcastAddress, side.serverPort)) < 0)
        return nullptr;
    const std::string service(reinterpret_cast<const char*>(side.findName + 1), side.findName[0]);
    // Real time: the wait is for other processes, whatever the program's clock does.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDiscoveryWaitTicks * 1000 / 60);
    bool found = false;
    sockaddr_in chosen {};
    // Blocks the caller until a fitting answer comes or the time is up, sleeping two milliseconds
    // whenever a read gives nothing.
    while (std::chrono::steady_clock::now() < until) {
        uint8_t datagram[kDiscoveryBytes + 1];
        sockaddr_in from {};
        const int32_t got = socket.ReceiveFrom(datagram, sizeof datagram, from);
        if (got < 0) {
            usleep(2000);
            continue;
        }
        ConvertAnsiToMac(datagram, kDiscoveryFieldBytes - 1);
        if (got != kDiscoveryBytes || DiscoveryField(datagram, 1) != service)
            continue;
        const std::string who = DiscoveryField(datagram, 0);
        if (who == "\t")
            continue;
        if (!computer.empty() && who == computer) {
            chosen = from;
            found = true;
            break;
        }
        // The first answer is kept in reserve. When a computer was named the loop goes on looking
        // for it, and this one is used only if the wait ends without it.
        if (!found) {
            chosen = from;
            found = true;
            if (computer.empty())
                break;
        }
    }
    if (!found)
        return nullptr;
    // The address is that of the answer's sender, already in network order. The port is this
    // side's own serverPort, so the server must be listening on the same one. The caller frees the
    // record with FreeNetAddress.
    NetAddress* a = NewNetAddress(chosen.sin_addr.s_addr, side.serverPort);
    if (!a)
        return nullptr;
    return a;
}
