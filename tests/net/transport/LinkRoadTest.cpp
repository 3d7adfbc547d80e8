// Two programs linked with the TCP/IP component, a server and a client, each in a
// process of its own: the client finds the server by discovery on 127.0.0.1, opens
// two channels over one link, exchanges messages both ways, breaks its connection,
// comes back on a new one and closes cleanly. The two programs are this test
// executable started again on one of the peer tests below (run only when asked).
#include "tests/net/transport/LoopbackHarness.h"
#include "tests/net/transport/OutsideProgram.h"

#include "host/Settings.h"
#include "net/transport/TcpLinks.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using nettest::PName;

const char kServerName[] = "Road Books";

void Say(const std::string& line)
{
    std::printf("link: %s\n", line.c_str());
    std::fflush(stdout);
}

class LinkRoadPeer : public nettest::ComponentFixture {
protected:
    int32_t ChannelBytes(uint32_t channel)
    {
        NetCallBlock b;
        b.selector = kNetChannelBytes;
        b.connection = channel;
        CallNetComponent(&b, m_index);
        return b.result;
    }

    std::string Receive(uint32_t channel)
    {
        int32_t n = 0;
        if (!AwaitOutside([&] { return (n = ChannelBytes(channel)) != 0; }) || n < 0)
            return "(closed)";
        std::string text(size_t(n), '\0');
        const int32_t r = NetReceiveOnChannel(channel, text.data(), n, m_index);
        return r == 0 ? text : "(error " + std::to_string(r) + ")";
    }
};

TEST_F(LinkRoadPeer, DISABLED_Server)
{
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptLinkAddress, int32_t(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(NetSetServerPort(0), 0);
    NetSetBroadcast(true);
    ASSERT_EQ(NetStartServer(PName(kServerName).p(), m_index), 0);
    int32_t port = 0;
    nettest::GetComponentOption(m_index, kNetOptServerPort, &port);
    Say("port " + std::to_string(uint16_t(port)));
    std::vector<uint32_t> channels;
    size_t closed = 0;
    const bool ended = AwaitOutside([&] {
        uint32_t channel = 0, link = 0;
        if (NetPollServer(&channel, &link, m_index) == 0 && channel != 0 &&
            !NetMergeReconnectedLink(channel, link, m_index))
            channels.push_back(channel);
        for (uint32_t& c : channels) {
            const int32_t n = c ? ChannelBytes(c) : 0;
            if (n < 0) {
                NetCloseChannel(c, m_index);
                c = 0;
                ++closed;
            } else if (n > 0) {
                std::string text(size_t(n), '\0');
                if (NetReceiveOnChannel(c, text.data(), n, m_index) == 0) {
                    const std::string answer = "echo " + text;
                    NetSendOnChannel(c, answer.data(), int32_t(answer.size()), m_index);
                }
            }
        }
        return closed == 2 && channels.size() == 2;
    });
    NetStopServer(PName(kServerName).p(), m_index);
    Say(ended ? "served" : "gave up");
}

TEST_F(LinkRoadPeer, DISABLED_Client)
{
    const char* port = std::getenv("SEVENQ_LINK_ROAD_PORT");
    ASSERT_NE(port, nullptr);
    // The queries go where the settings say: the loopback, standing in for the
    // broadcast, read as the component starts.
    const char* broadcast = std::getenv("SEVENQ_LINK_ROAD_BROADCAST");
    ASSERT_NE(broadcast, nullptr);
    ASSERT_EQ(SettingsStore(SettingsStore::UserFilePath()).SetString(kNetworkSettingsKey, kBroadcastAddressValue, broadcast),
              SettingsStatus::Ok);
    gNetworkServices.UnloadComponents();
    ASSERT_TRUE(gNetworkServices.LoadComponents());
    m_index = FindNetComponent(kNetTcpComponentId);
    ASSERT_EQ(nettest::SetComponentOption(m_index, kNetOptLinkAddress, int32_t(INADDR_LOOPBACK)), 0);
    ASSERT_EQ(NetSetServerPort(int16_t(std::atoi(port))), 0);
    NetSetReconnection(true);

    // The server list first, as the connect dialog sees it.
    uint32_t session = 0;
    ASSERT_EQ(NetOpenServerList(m_index, &session), 0);
    ASSERT_EQ(NetSendServerQuery(m_index, session, 0, 0), 0);
    std::vector<ServerRecord> answers;
    ASSERT_TRUE(AwaitOutside([&] { return !(answers = gNetworkServices.ReadServerAnswers(m_index, session)).empty(); }));
    NetCloseServerList(m_index, session);
    Say("listed " + answers[0].name + " at " + answers[0].address);

    // Then the database name alone, resolved by asking the servers.
    NetAddress* address = nullptr;
    // Released however the test ends: a failed assertion returns early.
    struct Release {
        NetAddress*& address;
        int16_t index;
        ~Release()
        {
            if (address)
                NetReleaseAddress(address, index);
        }
    } release { address, m_index };
    ASSERT_EQ(NetResolveAddress(PName(kServerName).p(), &address, m_index), 0);
    uint32_t one = 0, two = 0, link = 0, link2 = 0;
    ASSERT_EQ(NetOpenLink(address, &one, &link, m_index, false), 0);
    ASSERT_EQ(NetOpenLink(address, &two, &link2, m_index, false), 0);
    Say(link == link2 ? "one link" : "two links");

    ASSERT_EQ(NetSendOnChannel(one, "one", 3, m_index), 0);
    Say(Receive(one));
    ASSERT_EQ(NetSendOnChannel(two, "two", 3, m_index), 0);
    Say(Receive(two));

    // The connection breaks under the link; the send that meets it comes back with
    // the mark of a re-established link and goes again.
    ASSERT_EQ(shutdown(TcpLinkSocketDescriptor(link), SHUT_RDWR), 0);
    int32_t sent = NetSendOnChannel(two, "three", 5, m_index);
    if (sent == kNetErrReestablished) {
        Say("re-established");
        sent = NetSendOnChannel(two, "three", 5, m_index);
    }
    ASSERT_EQ(sent, 0);
    Say(Receive(two));
    ASSERT_EQ(NetSendOnChannel(one, "four", 4, m_index), 0);
    Say(Receive(one));
    EXPECT_EQ(NetCloseChannel(one, m_index), 0);
    EXPECT_EQ(NetCloseChannel(two, m_index), 0);
    Say("done");
}

// The next "link: " line of a peer ("" when it ended first).
std::string NextSaid(nettest::OutsideProgram& peer)
{
    for (;;) {
        const std::string line = peer.ReadLine();
        if (line.empty() || line.rfind("link: ", 0) == 0)
            return line.empty() ? line : line.substr(6);
    }
}

TEST(LinkRoad, TwoProgramsFindEachOtherLinkAndComeBackAfterADrop)
{
    nettest::OutsideProgram server({ "/proc/self/exe", "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=LinkRoadPeer.DISABLED_Server" });
    ASSERT_TRUE(server.Started());
    const std::string port = NextSaid(server);
    ASSERT_EQ(port.rfind("port ", 0), 0u) << port;
    setenv("SEVENQ_LINK_ROAD_PORT", port.substr(5).c_str(), 1);
    setenv("SEVENQ_LINK_ROAD_BROADCAST", "127.0.0.1", 1);
    nettest::OutsideProgram client({ "/proc/self/exe", "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=LinkRoadPeer.DISABLED_Client" });
    unsetenv("SEVENQ_LINK_ROAD_PORT");
    unsetenv("SEVENQ_LINK_ROAD_BROADCAST");
    ASSERT_TRUE(client.Started());

    std::vector<std::string> said;
    for (std::string line; !(line = NextSaid(client)).empty();)
        said.push_back(line);
    const std::vector<std::string> expected = {
        std::string("listed ") + kServerName + " at 127.0.0.1",
        "one link",
        "echo one",
        "echo two",
        "re-established",
        "echo three",
        "echo four",
        "done",
    };
    EXPECT_EQ(said, expected);
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_EQ(NextSaid(server), "served");
    EXPECT_EQ(server.Wait(), 0);
}

} // namespace
