// The built-in component's options, name resolution and the connect that never
// completes (over a socket library whose connect stays in progress).
#include "tests/net/transport/LoopbackHarness.h"

#include "net/transport/SocketLayer.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using nettest::ComponentFixture;
using nettest::GetComponentOption;
using nettest::PName;
using nettest::SetComponentOption;

using TcpOptions = ComponentFixture;

// The option comes back as a length byte followed by the text. 256 bytes hold the longest such
// string, since a length byte reaches 255 at most.
std::string NameOption(int16_t index, uint32_t code)
{
    uint8_t buffer[256] = {};
    EXPECT_EQ(GetComponentOption(index, code, nullptr, buffer), 0);
    return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

TEST_F(TcpOptions, AFreshInstanceHasTheDefaults)
{
    const struct {
        uint32_t code;
        int32_t value;
    } numbers[] = {
        { kNetOptServerPort, 19813 },
        { kNetOptWebPort, 80 },
        { kNetOptLinkTimeout, 0 },
    };
    for (const auto& n : numbers) {
        // Starting from -1 shows that the getter wrote the value, even for the link time-out,
        // whose default is 0.
        int32_t value = -1;
        EXPECT_EQ(GetComponentOption(m_index, n.code, &value), 0);
        EXPECT_EQ(value, n.value) << std::hex << n.code;
    }
    for (uint32_t code : { kNetOptPublicationName, kNetOptSearchName, kNetOptFindName })
        EXPECT_EQ(NameOption(m_index, code), "7Q Server");
    EXPECT_TRUE(NetCanEncrypt(m_index));
}

TEST_F(TcpOptions, ValuesReadBackAsKept)
{
    const struct {
        uint32_t code;
        int32_t set, get;
    } cases[] = {
        { kNetOptLinkTimeout, 10, 9 }, // kept divided by 3
        { kNetOptLinkTimeout, 2, 0 },
        { kNetOptServerPort, 0xFFFF, -1 }, // 16-bit, read back sign-extended
        { kNetOptServerPort, 19814, 19814 },
        { kNetOptWebPort, 8080, 8080 },
    };
    // A time-out of 10 is kept as 10 / 3 = 3 and reads back as 3 * 3 = 9; 2 is kept as 0. The port
    // 0xFFFF fills all 16 bits and so reads back as -1.
    for (const auto& c : cases) {
        EXPECT_EQ(SetComponentOption(m_index, c.code, c.set), 0);
        int32_t value = 0;
        EXPECT_EQ(GetComponentOption(m_index, c.code, &value), 0);
        EXPECT_EQ(value, c.get) << std::hex << c.code << " " << std::dec << c.set;
    }
}

TEST_F(TcpOptions, UnknownAndSetOnlyCodes)
{
    EXPECT_EQ(SetComponentOption(m_index, NetFourCC("what"), 1), kNetErrUnknownOption);
    for (uint32_t code : { NetFourCC("what"), kNetOptSslPort, kNetOptWebAddress, kNetOptBroadcast,
                           kNetOptReconnection, kNetOptAddressTable })
        EXPECT_EQ(GetComponentOption(m_index, code), kNetErrUnknownOption) << std::hex << code;
}

TEST_F(TcpOptions, ANameOptionKeepsThirtyOneCharactersAndLeavesTheNextAlone)
{
    // 40 characters are nine more than the option keeps. The other two names are read afterwards
    // to show that the copy stopped at 31 and did not run into them.
    const PName longName(std::string(40, 'N'));
    EXPECT_EQ(NetSetSearchName(longName.p()), 0);
    EXPECT_EQ(NameOption(m_index, kNetOptSearchName), std::string(31, 'N'));
    EXPECT_EQ(NameOption(m_index, kNetOptFindName), "7Q Server");
    EXPECT_EQ(NameOption(m_index, kNetOptPublicationName), "7Q Server");

    // This name is set through a bare call block, the way underneath the setter functions. The
    // named PName keeps the text alive until the call has returned.
    NetCallBlock b;
    b.selector = kNetSetOption;
    b.optionCode = kNetOptFindName;
    const PName find("finder");
    b.valuePointer = const_cast<uint8_t*>(find.p());
    CallNetComponent(&b, m_index);
    EXPECT_EQ(NameOption(m_index, kNetOptFindName), "finder");
    EXPECT_EQ(NetSetPublicationName(PName("pub").p()), 0);
    EXPECT_EQ(NameOption(m_index, kNetOptPublicationName), "pub");
}

TEST_F(TcpOptions, HostSettersFillTheirDefaults)
{
    int32_t value = 0;
    EXPECT_EQ(NetSetWebPort(8081), 0);
    GetComponentOption(m_index, kNetOptWebPort, &value);
    EXPECT_EQ(value, 8081);
    // Zero asks for the default. The port was 8081 just before, so reading 80 shows that the
    // setter put it back.
    EXPECT_EQ(NetSetWebPort(0), 0);
    GetComponentOption(m_index, kNetOptWebPort, &value);
    EXPECT_EQ(value, 80);
    EXPECT_EQ(NetSetSSLPort(0), 0);
    // Ports are 16 bits wide, so -2 stands for port 65534 and reads back with its sign.
    EXPECT_EQ(NetSetServerPort(-2), 0);
    GetComponentOption(m_index, kNetOptServerPort, &value);
    EXPECT_EQ(value, -2);
    // 30 divides evenly by 3, so unlike 10 it reads back unchanged.
    EXPECT_EQ(NetSetLinkTimeout(m_index, 30), 0);
    GetComponentOption(m_index, kNetOptLinkTimeout, &value);
    EXPECT_EQ(value, 30);
    const char* patterns[] = { "192.168.*", "-*" };
    EXPECT_EQ(NetSetAddressTable(patterns, 2), 2);
    EXPECT_EQ(NetSetBroadcast(false), 0);
    NetSetReconnection(true);
    NetSetReconnection(false);

    UnloadNetComponents();
    // Without the TCP/IP component the setters that need it answer -1.
    EXPECT_EQ(NetSetWebPort(0), -1);
    EXPECT_EQ(NetSetSSLPort(0), -1);
    EXPECT_EQ(NetSetConnectionTimeout(1, 0), -1);
    EXPECT_EQ(NetSetPublicationName(PName("x").p()), -1);
    EXPECT_EQ(NetGetLocalAddresses(nullptr, 0), -1);
}

// ---- resolution, over a socket library that records its host lookups ----

struct LookupLog {
    int lookups = 0;
    uint32_t answer = htonl(0x7F000009);
    int connects = 0;
};

// The library's entries are plain functions that carry no state of their own, so the fakes and the
// tests meet in this one object.
LookupLog& Log()
{
    static LookupLog log;
    return log;
}

// Returns how many addresses it wrote. The call is counted even when there is no room for an
// answer.
int CountingLookup(const char*, uint32_t* addresses, int capacity)
{
    ++Log().lookups;
    if (capacity < 1)
        return 0;
    addresses[0] = Log().answer;
    return 1;
}

// A connect that never completes: in progress the first time, then already in
// progress. Nothing is ever sent anywhere.
int NeverConnects(int, const sockaddr_in*)
{
    errno = Log().connects++ == 0 ? EINPROGRESS : EALREADY;
    return -1;
}

// Starts from the POSIX table, so sockets are really created and closed; only the lookup and the
// connect are replaced.
SocketLibrary FakeLibrary()
{
    SocketLibrary lib = PosixSocketLibrary();
    lib.gethostbyname = CountingLookup;
    lib.connect = NeverConnects;
    return lib;
}

// The fake goes in before the base fixture's SetUp and comes out after its TearDown, so everything
// the base does in between runs over it. The log starts afresh for each test, which also makes the
// first connect report EINPROGRESS again.
class FakeSocketsTest : public ComponentFixture {
protected:
    void SetUp() override
    {
        Log() = LookupLog {};
        // Static, because the layer is handed its address and the table has to outlive this
        // function.
        static const SocketLibrary fake = FakeLibrary();
        SetSocketLibrary(&fake);
        ComponentFixture::SetUp();
    }
    void TearDown() override
    {
        ComponentFixture::TearDown();
        SetSocketLibrary(nullptr);
    }
};

TEST_F(FakeSocketsTest, NamesResolveWithAndWithoutAPort)
{
    const struct {
        const char* name;
        uint32_t address; // host order
        uint16_t port;
        int lookups;
    } cases[] = {
        { "127.1.2.3:8080", 0x7F010203, 8080, 0 },
        { "127.1.2.3", 0x7F010203, 19813, 0 },
        { "localhost,81", 0x7F000009, 81, 1 },
        { "somehost", 0x7F000009, 19813, 1 },
        { "a,b:82", 0x7F000009, 0, 1 }, // the comma wins: "b:82" is no port
    };
    for (const auto& c : cases) {
        Log().lookups = 0;
        NetAddress* a = nullptr;
        const int32_t r = NetResolveAddress(PName(c.name).p(), &a, m_index);
        // Port 0 in the table marks a name that must fail; the result is then null and there is
        // nothing to release.
        if (c.port == 0) {
            EXPECT_EQ(r, kNetErrNotResolved) << c.name;
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_EQ(r, 0) << c.name;
        ASSERT_NE(a, nullptr);
        // Family 2 is AF_INET. The address and both copies of the port are in network order, hence
        // the conversions.
        EXPECT_EQ(a->family, 2);
        EXPECT_EQ(ntohl(a->ipv4), c.address) << c.name;
        EXPECT_EQ(ntohs(a->port), c.port) << c.name;
        EXPECT_EQ(a->portAgain, a->port);
        EXPECT_EQ(a->protocol, kNetProtocolTcp);
        EXPECT_EQ(Log().lookups, c.lookups) << c.name;
        // The caller owns the resolved address and gives it back to the component that made it.
        NetReleaseAddress(a, m_index);
    }
}

TEST_F(FakeSocketsTest, NamesThatGiveNoAddress)
{
    const struct {
        const char* name;
        uint32_t lookupAnswer; // network order
        int lookups;
    } cases[] = {
        { "", 0, 0 },                   // refused before any call
        { "host", 0xFFFFFFFF, 1 },      // the broadcast address counts as none
        { "host", 0, 1 },
        { "db\tcomputer", 0x7F000001, 0 }, // a tab names a server to discover
        { "127.0.0.1:0", 0x7F000001, 0 },
        { "127.0.0.1:70000", 0x7F000001, 0 }, // not a port
        { "127.0.0.1:8x", 0x7F000001, 0 },
    };
    for (const auto& c : cases) {
        // The reset comes first, because it would otherwise overwrite the answer set on the next
        // line.
        Log() = LookupLog {};
        Log().answer = c.lookupAnswer;
        // A pointer that is not null beforehand shows that a failed call clears it.
        NetAddress* a = reinterpret_cast<NetAddress*>(1);
        EXPECT_EQ(NetResolveAddress(PName(c.name).p(), &a, m_index), kNetErrNotResolved) << c.name;
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(Log().lookups, c.lookups) << c.name;
    }
}

TEST_F(FakeSocketsTest, AConnectThatNeverCompletesFailsAfterTwentySeconds)
{
    NetAddress* address = nullptr;
    ASSERT_EQ(NetResolveAddress(PName("127.0.0.1:9").p(), &address, m_index), 0);
    // 1 means still pending; a finished call gives 0 or a negative error, which is what the waits
    // below test for.
    int32_t result = 1;
    // NetConnect waits for its result, so it runs in a process of its own while the test drives
    // the rounds.
    Spawn([&] {
        uint32_t connection = 0, node = 0;
        result = NetConnect(address, &connection, &node, m_index, false);
    });
    // The two waits pin the deadline from both sides: still pending after kConnectTimeoutTicks,
    // ended within two more.
    EXPECT_FALSE(RunUntil([&] { return result <= 0; }, int(kConnectTimeoutTicks)));
    EXPECT_EQ(result, 1);
    // Progress is checked by calling connect again, so the count grows while the call waits.
    EXPECT_GT(Log().connects, 100);
    EXPECT_EQ(TableSocketsInUse(), 1);
    EXPECT_TRUE(RunUntil([&] { return result <= 0; }, 2));
    EXPECT_EQ(result, kNetErrConnectionLost);
    // The failed connect gives its table entry back itself; the caller got no handle to close.
    EXPECT_EQ(TableSocketsInUse(), 0);
    NetReleaseAddress(address, m_index);
}

} // namespace
