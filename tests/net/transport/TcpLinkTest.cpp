// Client/server links of the TCP/IP component on 127.0.0.1: the component against a
// peer of plain sockets written here (so that the bytes on the wire are what is
// checked), and the component against itself (serving and linking in one instance).
#include "tests/net/transport/LoopbackHarness.h"
#include "net/transport/TcpLinks.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using nettest::PName;

// Reads four bytes, highest first; at + 4 must not pass the end. Each char goes through uint8_t
// because a signed 0xC4 would widen to 0xFFFFFFC4 and spoil the higher bytes.
uint32_t Big32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

// Builds the 12-byte header that comes before everything but the handshake: type, a zero, channel,
// value, four check bytes, numbers highest byte first. Header(3, 2, 5000) is 03 00 00 02 00 00 13
// 88 01 02 03 04. In these tests type 1 opens a channel, 2 closes it and 3 carries as many data
// bytes as the value says.
std::string Header(uint8_t type, uint16_t channel, uint32_t value, const uint8_t check[4] = nullptr)
{
    static const uint8_t kCheck[4] = { 1, 2, 3, 4 };
    const uint8_t* c = check ? check : kCheck;
    const uint8_t h[12] = { type, 0, uint8_t(channel >> 8), uint8_t(channel), uint8_t(value >> 24), uint8_t(value >> 16),
                            uint8_t(value >> 8), uint8_t(value), c[0], c[1], c[2], c[3] };
    return std::string(reinterpret_cast<const char*>(h), 12);
}

// Lets a test play the component's peer with plain sockets. Those sockets do not block, so one
// thread can alternate between reading them and running the component. Descriptors and addresses
// made through the helpers belong to the fixture.
class TcpLinkTest : public nettest::ComponentFixture {
protected:
    void TearDown() override
    {
        for (int fd : m_fds)
            close(fd);
        // Releasing an address needs the component, so this happens before the base fixture's
        // TearDown.
        for (NetAddress* a : m_addresses)
            NetReleaseAddress(a, m_index);
        ComponentFixture::TearDown();
    }

    int Track(int fd)
    {
        m_fds.push_back(fd);
        return fd;
    }

    // A listening socket of the test's own on 127.0.0.1 at a port the system chose.
    int RawListener(uint16_t& port)
    {
        // Non-blocking, so that an accept with no connection queued returns at once. RawAccept and
        // the check for a second connection depend on it.
        const int fd = Track(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd, 4), 0);
        // Bound with port 0, the socket learns its real port only from getsockname.
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        return fd;
    }

    int RawAccept(int listener)
    {
        int fd = -1;
        // The component has to run for its connect to arrive, so accept is retried between rounds.
        // The flag is passed again because on Linux an accepted socket does not inherit it from
        // the listener.
        EXPECT_TRUE(AwaitOutside([&] { return (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0; }));
        return fd >= 0 ? Track(fd) : -1;
    }

    int RawConnect(uint16_t port)
    {
        const int fd = Track(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The connect completes against the listen queue before the component accepts. The socket
        // becomes non-blocking only afterwards, as the connect would otherwise return with
        // EINPROGRESS.
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    }

    // Exactly n bytes from a raw socket, the component's polls running meanwhile
    // (the server side's too); shorter when the peer closed first.
    std::string RawRead(int fd, size_t n)
    {
        std::string got;
        AwaitOutside([&] {
            NetPollServer(nullptr, nullptr, m_index);
            char buffer[8192];
            // Asks for no more than is still missing, so bytes of the following message stay in
            // the socket for the next read.
            const ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - got.size()), MSG_DONTWAIT);
            if (r > 0)
                got.append(buffer, size_t(r));
            return got.size() == n || r == 0 || (r < 0 && errno != EAGAIN);
        });
        return got;
    }

    // Whether the component closed the raw socket's connection.
    bool RawSeesClose(int fd)
    {
        // Bytes that still arrive are dropped one a round until the end shows. A reset counts as a
        // close too: any error but EAGAIN ends the wait.
        return AwaitOutside([&] {
            NetPollServer(nullptr, nullptr, m_index);
            char c;
            const ssize_t r = recv(fd, &c, 1, MSG_DONTWAIT);
            return r == 0 || (r < 0 && errno != EAGAIN);
        });
    }

    // Meant for short messages that fit the socket's buffer in one send. A failed assertion leaves
    // only this helper, not the test that called it.
    void RawWrite(int fd, const std::string& bytes) { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }

    // Serving on 127.0.0.1 at a port the system chose.
    uint16_t Serve(const std::string& name, bool broadcast = false)
    {
        // The options come before the start, which uses them. Port 0 lets the system choose, and
        // the port option then reads back the port in use.
        NetSetBroadcast(broadcast);
        EXPECT_EQ(nettest::SetComponentOption(m_index, kNetOptLinkAddress, int32_t(INADDR_LOOPBACK)), 0);
        EXPECT_EQ(NetSetServerPort(0), 0);
        EXPECT_EQ(NetStartServer(PName(name).p(), m_index), 0);
        int32_t port = 0;
        nettest::GetComponentOption(m_index, kNetOptServerPort, &port);
        // The option reads back sign-extended: port 40000 comes as -25536, and the cast makes it
        // 40000 again.
        EXPECT_GT(uint16_t(port), 0);
        return uint16_t(port);
    }

    // The next channel a peer opened, polling the serving side.
    uint32_t NextServedChannel(uint32_t* link = nullptr)
    {
        uint32_t channel = 0, l = 0;
        // A poll can succeed without having a new channel, so both the result and the handle are
        // tested. The channel stays 0 when none comes in time.
        AwaitOutside([&] { return NetPollServer(&channel, &l, m_index) == 0 && channel != 0; });
        if (link)
            *link = l;
        return channel;
    }

    NetAddress* Address(uint16_t port)
    {
        NetAddress* a = nullptr;
        EXPECT_EQ(NetResolveAddress(PName("127.0.0.1:" + std::to_string(port)).p(), &a, m_index), 0);
        // Kept for TearDown, so tests do not release it themselves.
        m_addresses.push_back(a);
        return a;
    }

    // A channel opened in a process of its own, its result and handles kept.
    struct Opening {
        int32_t result = 1;
        uint32_t channel = 0;
        uint32_t link = 0;
    };
    // The open waits for the peer, whose part the test plays meanwhile. The process writes into o
    // when it ends, so o has to live that long.
    void SpawnOpen(NetAddress* address, Opening& o)
    {
        Spawn([this, address, &o] { o.result = NetOpenLink(address, &o.channel, &o.link, m_index, false); });
    }

    // Gives the bytes waiting on the channel, 0 when there are none, or -1 once the channel is
    // closed.
    int32_t ChannelBytes(uint32_t channel)
    {
        NetCallBlock b;
        b.selector = kNetChannelBytes;
        b.connection = channel;
        CallNetComponent(&b, m_index);
        return b.result;
    }

    std::vector<int> m_fds;
    std::vector<NetAddress*> m_addresses;
};

// The 72 bytes a serving side sends first: the length 72, then 2, both as four bytes highest
// first, the name's length at 8 and its text from 9. The last four bytes are the token, left zero
// here. A name of up to 59 characters stays clear of them.
std::string Handshake(const std::string& name)
{
    std::string h(72, '\0');
    h[3] = 72;
    h[7] = 2;
    h[8] = char(name.size());
    h.replace(9, name.size(), name);
    return h;
}

TEST_F(TcpLinkTest, ServerSendsItsHandshakeAndChecksEveryHeader)
{
    const uint16_t port = Serve("Sales");
    const int peer = RawConnect(port);
    const std::string hs = RawRead(peer, 72);
    ASSERT_EQ(hs.size(), 72u);
    EXPECT_EQ(Big32(hs, 0), 72u);
    EXPECT_EQ(Big32(hs, 4), 2u);
    EXPECT_EQ(uint8_t(hs[8]), 5);
    // The name and its closing zero take bytes 9 to 14. The 53 bytes from 15 are zero and reach up
    // to the token at 68.
    EXPECT_EQ(hs.substr(9, 6), std::string("Sales\0", 6));
    EXPECT_EQ(hs.substr(15, 53), std::string(53, '\0'));
    EXPECT_NE(Big32(hs, 68), 0u) << "the session's token";

    // The peer picks the channel's number, 7. The component's calls use the handle from
    // NextServedChannel instead; 7 appears only on the wire.
    RawWrite(peer, Header(1, 7, 0));
    const uint32_t channel = NextServedChannel();
    ASSERT_NE(channel, 0u);

    // One check byte in place is enough; none in place discards the header alone.
    const uint8_t one[4] = { 1, 0, 0, 0 }, none[4] = { 0, 0, 0, 0 };
    // The middle header promises three bytes but none follow. If its length were believed, the
    // start of the next header would be taken for data and "abc" would never be found.
    RawWrite(peer, Header(3, 7, 5, one) + "hello" + Header(3, 7, 3, none) + Header(3, 7, 3) + "abc");
    char buffer[16] = {};
    ASSERT_EQ(NetReceiveOnChannel(channel, buffer, 5, m_index), 0);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(NetReceiveOnChannel(channel, buffer, 4, m_index), kNetErrLengthMismatch) << "a length other than expected";
    // The mismatch used up "abc": the next receive gets "ok" and not the message that was refused.
    RawWrite(peer, Header(3, 7, 2) + "ok");
    ASSERT_EQ(NetReceiveOnChannel(channel, buffer, 2, m_index), 0);
    EXPECT_EQ(std::string(buffer, 2), "ok");

    const std::string big(5000, 'x');
    std::string sent = big;
    // A changing pattern shows lost or displaced bytes, which a run of equal ones would hide.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = char('a' + i % 26);
    ASSERT_EQ(NetSendOnChannel(channel, sent.data(), int32_t(sent.size()), m_index), 0);
    const std::string wire = RawRead(peer, 12 + 5000);
    ASSERT_EQ(wire.size(), 5012u);
    EXPECT_EQ(wire.substr(0, 12), Header(3, 7, 5000));
    EXPECT_EQ(wire.substr(12), sent);

    // The peer closes its channel: a receive ends, the channel reads as closed.
    RawWrite(peer, Header(2, 7, 0));
    EXPECT_TRUE(AwaitOutside([&] {
        NetPollServer(nullptr, nullptr, m_index);
        return ChannelBytes(channel) == -1;
    }));
    // The handle outlives the peer's close, and closing it still succeeds.
    EXPECT_EQ(NetCloseChannel(channel, m_index), 0);
}

TEST_F(TcpLinkTest, MessagesBehindTheOpenWaitForTheChannelToBeTaken)
{
    const uint16_t port = Serve("Sales");
    const int peer = RawConnect(port);
    ASSERT_EQ(RawRead(peer, 72).size(), 72u);
    // Both opens and a message arrive before the server's next poll hands out either.
    RawWrite(peer, Header(1, 1, 0) + Header(1, 2, 0) + Header(3, 1, 3) + "one");
    // Channels are handed out in the order their opens arrived, so this is channel 1, whose
    // message lies behind the open of channel 2.
    const uint32_t first = NextServedChannel();
    const uint32_t second = NextServedChannel();
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // The three bytes are counted before anything asks to receive them.
    EXPECT_EQ(ChannelBytes(first), 3);
    char buffer[4] = {};
    ASSERT_EQ(NetReceiveOnChannel(first, buffer, 3, m_index), 0);
    EXPECT_EQ(std::string(buffer, 3), "one");
    EXPECT_EQ(ChannelBytes(second), 0);
    EXPECT_EQ(NetCloseChannel(first, m_index), 0);
    EXPECT_EQ(NetCloseChannel(second, m_index), 0);
}

TEST_F(TcpLinkTest, LinksCloseOnHeadersTheyCannotTake)
{
    const uint16_t port = Serve("Sales");
    struct Case {
        const char* what;
        bool openFirst;
        std::string bytes;
    };
    const uint8_t none[4] = { 0, 0, 0, 0 };
    // The first row differs from the test above only in having no channel open: there the refused
    // header was dropped, here it ends the link. The second row is one byte over the cap and sends
    // no data, so the length alone must cause the close.
    const Case cases[] = {
        { "a refused header on a link without channels", false, Header(3, 1, 4, none) },
        { "a data length past the cap", true, Header(3, 1, uint32_t(kTcpMostMessageBytes) + 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int peer = RawConnect(port);
        ASSERT_EQ(RawRead(peer, 72).size(), 72u);
        uint32_t channel = 0;
        if (c.openFirst) {
            RawWrite(peer, Header(1, 1, 0));
            channel = NextServedChannel();
            ASSERT_NE(channel, 0u);
        }
        RawWrite(peer, c.bytes);
        EXPECT_TRUE(RawSeesClose(peer));
        // Only the row that opened a channel has a handle. It outlives the link: a receive reports
        // the loss, and the close still succeeds.
        if (channel) {
            char buffer[4];
            EXPECT_EQ(NetReceiveOnChannel(channel, buffer, 4, m_index), kNetErrConnectionLost);
            EXPECT_EQ(NetCloseChannel(channel, m_index), 0);
        }
    }
}

TEST_F(TcpLinkTest, ChannelsToOneAddressShareOneLinkAndReuseIds)
{
    uint16_t port = 0;
    const int listener = RawListener(port);
    NetAddress* address = Address(port);
    Opening first, second;
    SpawnOpen(address, first);
    const int peer = RawAccept(listener);
    ASSERT_GE(peer, 0);
    // The test is the server here, so it sends the handshake; the component then opens channel 1
    // on the link.
    RawWrite(peer, Handshake("Books"));
    EXPECT_EQ(RawRead(peer, 12), Header(1, 1, 0));
    ASSERT_TRUE(RunUntil([&] { return first.result <= 0; }));
    ASSERT_EQ(first.result, 0);
    SpawnOpen(address, second);
    // The second open arrives on the same socket, and no second handshake was sent for it.
    EXPECT_EQ(RawRead(peer, 12), Header(1, 2, 0));
    ASSERT_TRUE(RunUntil([&] { return second.result <= 0; }));
    ASSERT_EQ(second.result, 0);
    EXPECT_EQ(second.link, first.link);
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "no second connection";

    // A message longer than the channel's buffer goes as one header and its data.
    std::string text(5000, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char(i * 7);
    ASSERT_EQ(NetSendOnChannel(second.channel, text.data(), 5000, m_index), 0);
    EXPECT_EQ(RawRead(peer, 12), Header(3, 2, 5000));
    EXPECT_EQ(RawRead(peer, 5000), text);

    ASSERT_EQ(NetCloseChannel(first.channel, m_index), 0);
    // Closing one channel sends only its close header. The link stays up because the second
    // channel still uses it.
    EXPECT_EQ(RawRead(peer, 12), Header(2, 1, 0));
    Opening third;
    SpawnOpen(address, third);
    // Channel 2 is still open, so the new one takes the free 1 and not 3.
    EXPECT_EQ(RawRead(peer, 12), Header(1, 1, 0)) << "the freed id comes again";
    ASSERT_TRUE(RunUntil([&] { return third.result <= 0; }));
    EXPECT_EQ(third.result, 0);
    EXPECT_EQ(third.link, first.link);
}

TEST_F(TcpLinkTest, KeepAliveGoesOutAfterASilentIntervalAndTheLinkClosesAfterThree)
{
    // 30 seconds are kept as 10, which at 60 ticks a second makes an interval of 600 ticks. Three
    // of them are the 1800 ticks after which the link is given up.
    ASSERT_EQ(NetSetLinkTimeout(m_index, 30), 0);
    uint16_t port = 0;
    const int listener = RawListener(port);
    Opening o;
    SpawnOpen(Address(port), o);
    const int peer = RawAccept(listener);
    RawWrite(peer, Handshake("Books"));
    EXPECT_EQ(RawRead(peer, 12), Header(1, 1, 0));
    ASSERT_TRUE(RunUntil([&] { return o.result <= 0; }));
    ASSERT_EQ(o.result, 0);
    int32_t received = 1;
    char buffer[4];
    // This pending receive is how the test learns what became of the link: it stays at 1 while the
    // link lives.
    Spawn([&] { received = NetReceiveOnChannel(o.channel, buffer, 4, m_index); });

    // Ten ticks short of the interval. The rounds that follow give the component the chance to
    // send too early.
    m_clock.AdvanceTicks(590);
    RunUntil([] { return false; }, 5, 0);
    char c;
    EXPECT_LT(recv(peer, &c, 1, MSG_DONTWAIT), 0) << "nothing before the interval";
    // 590 + 20 = 610 ticks, just past the first interval.
    m_clock.AdvanceTicks(20);
    EXPECT_EQ(RawRead(peer, 12), Header(249, 0, 600));
    EXPECT_EQ(received, 1);
    // The peer sends nothing after its handshake, so the silence adds up: 610 + 601 = 1211 ticks,
    // past two intervals but not three.
    m_clock.AdvanceTicks(601);
    RunUntil([] { return false; }, 5, 0);
    EXPECT_EQ(received, 1) << "still waiting after two silent intervals";
    // 1211 + 601 = 1812 ticks, past the 1800 that end the link.
    m_clock.AdvanceTicks(601);
    EXPECT_TRUE(RunUntil([&] { return received != 1; }, 50, 0));
    EXPECT_EQ(received, kNetErrConnectionLost);
    EXPECT_TRUE(RawSeesClose(peer));
    EXPECT_EQ(NetCloseChannel(o.channel, m_index), 0);
}

TEST_F(TcpLinkTest, AccessPatternsDecideInOrder)
{
    struct Case {
        std::vector<std::string> patterns;
        const char* peer;
        bool allowed;
    };
    const Case cases[] = {
        { { "+192.168.*", "-*" }, "192.168.1.5", true },
        { { "+192.168.*", "-*" }, "10.0.0.1", false },
        { {}, "10.0.0.1", true },
        { { "+10.?.0.1" }, "10.1.0.1", true },
        { { "+10.?.0.1" }, "10.12.0.1", false },
        { { "skipped", "+*" }, "1.2.3.4", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        // inet_addr gives network order, while the check takes the address in host order.
        EXPECT_EQ(LinkAccessAllowed(c.patterns, ntohl(inet_addr(c.peer))), c.allowed);
    }

    // A refused peer reads eight zero bytes, then the close.
    const char* patterns[] = { "+10.*", "-*" };
    NetSetAddressTable(patterns, 2);
    const int peer = RawConnect(Serve("Sales"));
    // Asking for nine bytes makes the read go on to the close, so a ninth byte would show.
    EXPECT_EQ(RawRead(peer, 9), std::string(8, '\0'));
}

TEST_F(TcpLinkTest, DiscoveryAnswersQueriesForThePublishedService)
{
    // The query goes as a unicast datagram to the server on 127.0.0.1, standing in
    // for the broadcast.
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptBroadcastAddress, int32_t(INADDR_LOOPBACK)), 0);
    // The tab in the name comes back as an underscore in the answers, because a tab separates the
    // database from the computer when a name is resolved.
    Serve("Stock\tRoom", true);
    // The connect dialog's way: its services open the list and start the lookup.
    const uint32_t session = gNetworkServices.OpenServerList(m_index);
    ASSERT_NE(session, 0u);
    gNetworkServices.StartServerLookup(m_index, session, "", 120);
    std::vector<ServerRecord> answers;
    // One instance is both asker and server, so every round has to poll the serving side before
    // looking for answers.
    ASSERT_TRUE(AwaitOutside([&] {
        NetPollServer(nullptr, nullptr, m_index);
        answers = gNetworkServices.ReadServerAnswers(m_index, session);
        return !answers.empty();
    }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].name, "Stock_Room");
    // The expected text is worked out from this machine's own name: cut to 31 characters, tabs
    // turned into underscores.
    std::string computer = GetComputerNameText().substr(0, 31);
    for (char& ch : computer)
        if (ch == '\t')
            ch = '_';
    EXPECT_EQ(answers[0].second, computer);
    EXPECT_EQ(answers[0].address, "127.0.0.1");
    gNetworkServices.CloseServerList(m_index, session);
    // The service has already closed the session, so the direct call no longer finds it.
    EXPECT_EQ(NetCloseServerList(m_index, session), kNetErrBadHandle) << "closed once";

    // Queries for another database or another service go unanswered: only the last of
    // these three is answered, and the answers would come in the order asked.
    int32_t port = 0;
    // Discovery is answered on the same port number as the links, so the queries go to the port
    // the server chose.
    nettest::GetComponentOption(m_index, kNetOptServerPort, &port);
    const int asker = Track(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(asker, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // The same structure first bound the asker with port 0 and from here on names the server.
    to.sin_port = htons(uint16_t(port));
    struct Query {
        const char* service;
        const char* database;
    };
    for (const Query& q : { Query { "7Q Server", "Elsewhere" }, Query { "Other", "" }, Query { "7Q Server", "Stock\tRoom" } }) {
        uint8_t datagram[96];
        FillDiscoveryDatagram(datagram, "", q.service, q.database);
        ASSERT_EQ(sendto(asker, datagram, 96, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 96);
    }
    std::vector<std::string> got;
    ASSERT_TRUE(AwaitOutside([&] {
        NetPollServer(nullptr, nullptr, m_index);
        uint8_t answer[128];
        const ssize_t n = recv(asker, answer, sizeof answer, MSG_DONTWAIT);
        if (n > 0)
            got.push_back(DiscoveryField(answer, 2));
        return !got.empty();
    }));
    uint8_t more[128];
    EXPECT_LT(recv(asker, more, sizeof more, MSG_DONTWAIT), 0);
    EXPECT_EQ(got, std::vector<std::string> { "Stock_Room" });
}

TEST(DiscoveryCharsets, TablesConvertBothWays)
{
    // The conversions read these tables, so they are built first.
    BuildCharsetTables();
    uint8_t bytes[] = { 0xC4, 'a', 0xB0 };
    // Only the first byte is converted: 0xC4 becomes 0x80. The way back covers all three,
    // restoring 0xC4 and leaving the plain letter alone.
    ConvertAnsiToMac(bytes, 1);
    EXPECT_EQ(bytes[0], 0x80);
    ConvertMacToAnsi(bytes, 3);
    EXPECT_EQ(bytes[0], 0xC4);
    EXPECT_EQ(bytes[1], 'a');
    EXPECT_EQ(bytes[2], 0x83) << "no ANSI counterpart";
}

// Answers name-resolution queries from two addresses of the loopback: first as
// another computer, then as the one sought.
class TwoAnsweringServers {
public:
    // All three sockets are bound before the thread starts, and the port is known when the
    // constructor returns. A query sent before the thread polls waits in the socket.
    explicit TwoAnsweringServers(uint16_t& port)
    {
        in_ = Bound("127.0.0.1", 0);
        sockaddr_in a {};
        socklen_t n = sizeof a;
        getsockname(in_, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        first_ = Bound("127.0.0.2", 0);
        second_ = Bound("127.0.0.3", 0);
        thread_ = std::thread([this, port] { Run(port); });
    }
    ~TwoAnsweringServers()
    {
        // The thread uses the descriptors, so it has to end before they are closed.
        thread_.join();
        close(in_);
        close(first_);
        close(second_);
    }
    // Filled by the thread before it sends an answer, so a test that has resolved a name can read
    // it.
    std::string query;

private:
    // The two answering sockets differ in their loopback address, and that sender address is how a
    // test tells which answer was taken.
    static int Bound(const char* address, uint16_t port)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = inet_addr(address);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    }
    void Run(uint16_t)
    {
        // The wait is limited to a minute, so the join in the destructor ends even if no query
        // comes.
        pollfd p { in_, POLLIN, 0 };
        if (poll(&p, 1, 60000) != 1)
            return;
        uint8_t q[200];
        sockaddr_in from {};
        socklen_t n = sizeof from;
        const ssize_t got = recvfrom(in_, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &n);
        // A failed receive gives -1, which is turned into an empty query.
        query.assign(reinterpret_cast<const char*>(q), size_t(std::max<ssize_t>(got, 0)));
        uint8_t answer[96];
        // The answer from the wrong computer goes first, so taking whatever comes first would give
        // 127.0.0.2.
        FillDiscoveryDatagram(answer, "elsewhere", "7Q Server", "Ledger");
        sendto(first_, answer, 96, 0, reinterpret_cast<sockaddr*>(&from), n);
        FillDiscoveryDatagram(answer, "pc", "7Q Server", "Ledger");
        sendto(second_, answer, 96, 0, reinterpret_cast<sockaddr*>(&from), n);
    }
    int in_ = -1, first_ = -1, second_ = -1;
    std::thread thread_;
};

TEST_F(TcpLinkTest, ResolutionByDiscoveryPrefersTheNamedComputer)
{
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptBroadcastAddress, int32_t(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptLinkAddress, int32_t(INADDR_LOOPBACK)), 0);
    uint16_t port = 0;
    NetAddress* address = nullptr;
    {
        TwoAnsweringServers servers(port);
        // The query goes to the server port, so the option has to follow the port just chosen.
        // Ports above 32767 turn negative here but keep their 16 bits.
        ASSERT_EQ(NetSetServerPort(int16_t(port)), 0);
        // The name before the tab is the database, the one after it the computer. The answer from
        // "elsewhere" is passed over and the one from "pc" taken.
        ASSERT_EQ(NetResolveAddress(PName("Ledger\tpc").p(), &address, m_index), 0);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(servers.query.size(), 96u);
        EXPECT_EQ(DiscoveryField(reinterpret_cast<const uint8_t*>(servers.query.data()), 0), "\t");
        EXPECT_EQ(DiscoveryField(reinterpret_cast<const uint8_t*>(servers.query.data()), 1), "7Q Server");
        EXPECT_EQ(DiscoveryField(reinterpret_cast<const uint8_t*>(servers.query.data()), 2), "Ledger");
    }
    EXPECT_EQ(address->ipv4, inet_addr("127.0.0.3"));
    // The address comes from the answer's sender but the port does not: the answering sockets are
    // bound to ports of their own, and the result carries the server port.
    EXPECT_EQ(ntohs(address->port), port);
    NetReleaseAddress(address, m_index);
    {
        TwoAnsweringServers servers(port);
        // The second pair of servers listens on another port chosen by the system, so the option
        // is set again.
        ASSERT_EQ(NetSetServerPort(int16_t(port)), 0);
        ASSERT_EQ(NetResolveAddress(PName("Ledger").p(), &address, m_index), 0);
    }
    EXPECT_EQ(address->ipv4, inet_addr("127.0.0.2")) << "without a computer the first answer";
    NetReleaseAddress(address, m_index);
}

} // namespace

namespace {

TEST_F(TcpLinkTest, ABrokenLinkComesBackIntoItsSessionOnlyWithItsToken)
{
    const uint16_t port = Serve("Sales");
    NetSetReconnection(true);
    NetAddress* address = Address(port);
    std::vector<uint32_t> served;
    // Collects the channels the server hands out. The same instance serves and links, so the waits
    // below call this each round, before they test their condition.
    auto serve = [&] {
        uint32_t channel = 0;
        if (NetPollServer(&channel, nullptr, m_index) == 0 && channel != 0)
            served.push_back(channel);
    };
    Opening a, b;
    SpawnOpen(address, a);
    ASSERT_TRUE(AwaitOutside([&] { return serve(), a.result <= 0; }));
    SpawnOpen(address, b);
    // The second open starts only after the first has ended, so served[0] belongs to a and
    // served[1] to b. The sends below rely on this pairing.
    ASSERT_TRUE(AwaitOutside([&] { return serve(), b.result <= 0 && served.size() == 2; }));
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.link, a.link);

    // A peer of the same address that announces a return without the token opens a
    // session of its own.
    const int stranger = RawConnect(port);
    ASSERT_EQ(RawRead(stranger, 72).size(), 72u);
    RawWrite(stranger, Header(66, 1, 0x57040000));
    uint32_t strangerLink = 0;
    const uint32_t strangerChannel = NextServedChannel(&strangerLink);
    ASSERT_NE(strangerChannel, 0u);
    // The merge is refused and the stranger's channel stays apart; the exchange that follows shows
    // that the first session was not disturbed.
    EXPECT_FALSE(NetMergeReconnectedLink(strangerChannel, strangerLink, m_index));

    ASSERT_EQ(NetSendOnChannel(a.channel, "one", 3, m_index), 0);
    char buffer[8] = {};
    ASSERT_EQ(NetReceiveOnChannel(served[0], buffer, 3, m_index), 0);
    EXPECT_EQ(std::string(buffer, 3), "one");

    // The client's connection breaks; its link comes back over a new one, which the
    // server merges into the session.
    const int fd = TcpLinkSocketDescriptor(a.link);
    ASSERT_GE(fd, 0);
    // Shutting down both directions breaks the connection but leaves the descriptor open, so the
    // component still owns it and has to notice the loss itself.
    ASSERT_EQ(shutdown(fd, SHUT_RDWR), 0);
    bool merged = false;
    ASSERT_TRUE(AwaitOutside([&] {
        uint32_t channel = 0, link = 0;
        // A returning link first shows up as a newly opened channel. Merging that channel and its
        // link puts the connection under the old session.
        if (NetPollServer(&channel, &link, m_index) == 0 && channel != 0)
            merged = NetMergeReconnectedLink(channel, link, m_index);
        return merged;
    }));

    // The handles from before the break are used on purpose: after the merge they must work in
    // both directions and on both channels, without being opened again.
    ASSERT_EQ(NetSendOnChannel(b.channel, "two", 3, m_index), 0);
    ASSERT_EQ(NetReceiveOnChannel(served[1], buffer, 3, m_index), 0);
    EXPECT_EQ(std::string(buffer, 3), "two");
    ASSERT_EQ(NetSendOnChannel(served[0], "back", 4, m_index), 0);
    ASSERT_EQ(NetReceiveOnChannel(a.channel, buffer, 4, m_index), 0);
    EXPECT_EQ(std::string(buffer, 4), "back");
    EXPECT_EQ(NetCloseChannel(a.channel, m_index), 0);
    EXPECT_EQ(NetCloseChannel(b.channel, m_index), 0);
}

} // namespace

namespace {

TEST_F(TcpLinkTest, ASuspendedServerClosesWhatItAcceptsUntilItResumes)
{
    const uint16_t port = Serve("Sales");
    ASSERT_EQ(NetSuspendServer(m_index, true), 0);
    // The connect still succeeds while the server is suspended, because the listening socket stays
    // open; the refusal shows only as the close that follows.
    const int refused = RawConnect(port);
    std::string got;
    EXPECT_TRUE(AwaitOutside([&] {
        NetPollServer(nullptr, nullptr, m_index);
        // Large enough for a whole handshake of 72 bytes, so one sent by mistake would be caught
        // in got.
        char c[80];
        const ssize_t r = recv(refused, c, sizeof c, MSG_DONTWAIT);
        if (r > 0)
            got.append(c, size_t(r));
        return r == 0 || (r < 0 && errno != EAGAIN);
    }));
    EXPECT_EQ(got, "") << "no handshake while suspended";
    ASSERT_EQ(NetSuspendServer(m_index, false), 0);
    // A new connection is needed, as the one refused before stays closed. The handshake's first
    // number, its length of 72, shows that serving has resumed.
    const int served = RawConnect(port);
    EXPECT_EQ(Big32(RawRead(served, 72), 0), 72u);
}

} // namespace
