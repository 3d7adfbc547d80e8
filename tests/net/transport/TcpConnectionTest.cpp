// Plain TCP connections of the built-in component over 127.0.0.1: accept and
// connect, the three receive modes, the pending-call errors, the idle time-out, and
// an exchange of lines with a separate process.
#include "tests/net/transport/LoopbackHarness.h"

#include "net/transport/SocketLayer.h"

#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nettest::LoopbackHarness;
using nettest::PName;

struct Received {
    int32_t result = 1;
    std::string text;
};

// The kernel's side of the newest connection accepted on `port`: what it holds unread.
// The component reads only when called, so bytes sent meanwhile show here.
int UnreadOnAccepted(uint16_t port)
{
    int newest = -1;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in local {}, peer {};
        socklen_t n = sizeof local, m = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == port && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &m) == 0)
            newest = fd;
    }
    int unread = -1;
    if (newest < 0 || ioctl(newest, FIONREAD, &unread) != 0)
        return -1;
    return unread;
}

// Waits, without calling the component, until `atLeast` bytes wait there; a minute is
// only a backstop.
bool AwaitUnread(uint16_t port, int atLeast)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (UnreadOnAccepted(port) < atLeast) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        usleep(100);
    }
    return true;
}

// Receives on `connection` with `length` (0 a line, N exactly N, -N up to N).
Received ReceiveNow(uint32_t connection, int32_t length, int16_t index)
{
    std::vector<char> buffer(30000);
    int32_t n = length;
    Received r;
    r.result = NetReceive(connection, buffer.data(), &n, index);
    if (r.result == 0)
        r.text.assign(buffer.data(), size_t(n));
    return r;
}

TEST_F(LoopbackHarness, ConnectAndAcceptGiveHostOrderAddresses)
{
    int32_t connectResult = 1;
    uint32_t client = 0;
    Spawn([&] {
        uint32_t node = 0;
        connectResult = NetConnect(m_address, &client, &node, m_index, false);
    });
    uint32_t peer = 0, local = 0;
    const uint32_t server = Accept(&peer, &local);
    ASSERT_NE(server, 0u);
    EXPECT_EQ(peer, 0x7F000001u);
    EXPECT_EQ(local, 0x7F000001u);
    ASSERT_TRUE(AwaitOutside([&] { return connectResult <= 0; }));
    EXPECT_EQ(connectResult, 0);
    EXPECT_NE(client, 0u);
    EXPECT_NE(client, server);
}

TEST_F(LoopbackHarness, AHostNameWithAPortIsLookedUpAndConnects)
{
    NetAddress* byName = nullptr;
    ASSERT_EQ(NetResolveAddress(PName("localhost," + std::to_string(m_port)).p(), &byName, m_index), 0);
    EXPECT_EQ(ntohl(byName->ipv4), 0x7F000001u);
    EXPECT_EQ(ntohs(byName->port), m_port);
    uint32_t client = 0, node = 0;
    EXPECT_EQ(NetConnect(byName, &client, &node, m_index, false), 0);
    EXPECT_NE(Accept(), 0u);
    NetReleaseAddress(byName, m_index);
}

TEST_F(LoopbackHarness, AConnectToAClosedPortFails)
{
    // A port that was free a moment ago: nothing listens there.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&a), &n), 0);
    close(probe);
    NetAddress* closed = nullptr;
    ASSERT_EQ(NetResolveAddress(PName("127.0.0.1:" + std::to_string(ntohs(a.sin_port))).p(), &closed, m_index), 0);
    uint32_t client = 7, node = 7;
    EXPECT_EQ(NetConnect(closed, &client, &node, m_index, false), kNetErrConnectionLost);
    EXPECT_EQ(client, 0u);
    NetReleaseAddress(closed, m_index);
}

TEST_F(LoopbackHarness, LinesComeOutOneAtATimeAndPartsAsTheyArrive)
{
    auto [client, server] = ConnectedPair();
    // Sent bytes are read once they have arrived, however long that takes.
    auto sendAndAwait = [&](const std::string& text) {
        const int before = UnreadOnAccepted(m_port);
        ASSERT_GE(before, 0);
        ASSERT_EQ(Send(client, text), 0);
        ASSERT_TRUE(AwaitUnread(m_port, before + int(text.size())));
    };
    sendAndAwait("one\r\ntwo\r\nthr");
    struct Step {
        const char* send; // sent before the read, or null
        int32_t length;
        const char* expect;
    };
    const Step steps[] = {
        { nullptr, 0, "one\r\n" },
        { nullptr, 0, "two\r\n" },
        { nullptr, 0, "thr" },          // the part of a line that has arrived
        { "ee\r\n", 0, "ee\r\n" },
        { "a\rb\nc\r\n", 0, "a\rb\nc\r\n" }, // only CR LF ends a line
    };
    for (const Step& step : steps) {
        if (step.send)
            sendAndAwait(step.send);
        Received r = ReceiveNow(server, step.length, m_index);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.text, step.expect);
    }
    // Up to 100 of what arrived, the rest kept for the next read.
    sendAndAwait(std::string(300, 'x'));
    EXPECT_EQ(ReceiveNow(server, -100, m_index).text, std::string(100, 'x'));
    EXPECT_EQ(ReceiveNow(server, -1000, m_index).text, std::string(200, 'x'));
}

TEST_F(LoopbackHarness, AnExactReadWaitsForTheRestAndBlocksASecondReceive)
{
    auto [client, server] = ConnectedPair();
    ASSERT_EQ(Send(client, "0123456789ABCDE"), 0);
    ASSERT_TRUE(AwaitUnread(m_port, 15));
    EXPECT_EQ(ReceiveNow(server, 10, m_index).text, "0123456789");

    Received second;
    Spawn([&] { second = ReceiveNow(server, 10, m_index); });
    EXPECT_FALSE(RunUntil([&] { return second.result <= 0; }, 20));
    EXPECT_EQ(second.result, 1);

    // While one receive is pending, another receive or a second one fails at once.
    char buffer[16];
    int32_t n = 4;
    EXPECT_EQ(NetReceive(server, buffer, &n, m_index), kNetErrReceivePending);

    ASSERT_EQ(Send(client, "FGHIJ"), 0);
    ASSERT_TRUE(AwaitOutside([&] { return second.result <= 0; }));
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(second.text, "ABCDEFGHIJ");
}

// What the socket can do when the call is made is done before the call returns: the
// caller does not wait for the next round of the loop.
TEST_F(LoopbackHarness, ATransferTheSocketCanDoAtOnceEndsWithinItsCall)
{
    auto [client, server] = ConnectedPair();
    int32_t sent = 1;
    Spawn([&] { sent = NetSend(client, "hello\r\n", 7, m_index); });
    EXPECT_EQ(sent, 0);
    Received line;
    Spawn([&] { line = ReceiveNow(server, 0, m_index); });
    ASSERT_TRUE(AwaitOutside([&] { return line.result <= 0; }));
    EXPECT_EQ(line.text, "hello\r\n");
    // Nothing there: the receive waits, and ends once the line comes.
    Received later;
    Spawn([&] { later = ReceiveNow(server, 0, m_index); });
    EXPECT_EQ(later.result, 1);
    ASSERT_EQ(Send(client, "again\r\n"), 0);
    ASSERT_TRUE(AwaitOutside([&] { return later.result <= 0; }));
    EXPECT_EQ(later.text, "again\r\n");
}

// Bytes of an open file go to the connection copied by the system, from the offset
// asked and without moving the file's own position; bytes the file no longer holds
// fail the send (the answer they belong to cannot be whole), and only the built-in
// component takes such a send.
TEST_F(LoopbackHarness, BytesOfAFileAreSentFromTheirOffsetAndAFileThatEndsFailsTheSend)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "bytes").string();
    std::string bytes(20000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 253) & 0xFF);
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    auto [client, server] = ConnectedPair();
    struct Piece {
        int64_t offset;
        int32_t length;
        bool more;
    } pieces[] = { { 1000, 8192, true }, { 9192, 4000, true }, { 13192, 0, true }, { 13192, 10, false } };
    std::string expected;
    for (const Piece& p : pieces) {
        int32_t sent = 1;
        Spawn([&] { sent = NetSendFromFile(client, file, p.offset, p.length, m_index, p.more); });
        ASSERT_TRUE(RunUntil([&] { return sent <= 0; })) << p.offset;
        EXPECT_EQ(sent, 0) << p.offset;
        expected += bytes.substr(size_t(p.offset), size_t(p.length));
    }
    EXPECT_EQ(lseek(file, 0, SEEK_CUR), 0);
    Received got;
    Spawn([&] { got = ReceiveNow(server, int32_t(expected.size()), m_index); });
    ASSERT_TRUE(AwaitOutside([&] { return got.result <= 0; }));
    EXPECT_EQ(got.result, 0);
    EXPECT_TRUE(got.text == expected) << "the pieces did not arrive byte for byte";

    // Another component's index, and no component: not taken.
    EXPECT_EQ(NetSendFromFile(client, file, 0, 10, 0, false), kNetErrBadHandle);
    // The file holds 1,000 of the 5,000 bytes asked: they go, the send fails.
    int32_t past = 1;
    Spawn([&] { past = NetSendFromFile(client, file, 19000, 5000, m_index, false); });
    ASSERT_TRUE(RunUntil([&] { return past <= 0; }));
    EXPECT_EQ(past, kNetErrConnectionLost);
    Received tail;
    Spawn([&] { tail = ReceiveNow(server, 1000, m_index); });
    ASSERT_TRUE(AwaitOutside([&] { return tail.result <= 0; }));
    EXPECT_EQ(tail.text, bytes.substr(19000));
    close(file);
}

// A file copied to a socket whose peer has gone fails the copy; it does not end the
// program with SIGPIPE (the copy has no no-signal flag of its own). The child starts
// with the signal at its default, whatever this process did with it before.
TEST(SocketFileCopy, APeerThatWentFailsTheCopyAndTheProgramLives)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "bytes").string();
    std::ofstream(path, std::ios::binary) << std::string(100000, 'x');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            _exit(2);
        close(pair[1]);
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            _exit(3);
        const long sent = CurrentSocketLibrary().sendfile(pair[0], file, 0, 100000);
        _exit(sent < 0 && errno == EPIPE ? 0 : 4);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LoopbackHarness, ASecondSendWhileOneIsPendingFails)
{
    auto [client, server] = ConnectedPair();
    // The peer never reads, so a large send stays in progress.
    const std::string big(8 << 20, 'z');
    int32_t first = 1;
    Spawn([&] { first = NetSend(client, big.data(), int32_t(big.size()), m_index); });
    ASSERT_EQ(first, 1);
    EXPECT_EQ(Send(client, "more"), kNetErrSendPending);
    EXPECT_FALSE(RunUntil([&] { return first <= 0; }, 20));
    EXPECT_EQ(NetCloseConnection(client, m_index), 0);
    EXPECT_TRUE(RunUntil([&] { return first <= 0; }, 5));
    EXPECT_EQ(first, kNetErrConnectionLost); // the close ends what was pending
    EXPECT_EQ(NetCloseConnection(server, m_index), 0);
}

TEST_F(LoopbackHarness, ClosedAndUnknownHandles)
{
    auto [client, server] = ConnectedPair();
    uint8_t flag = 7;
    EXPECT_EQ(NetIsSecureConnection(server, m_index, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(NetCloseConnection(server, m_index), 0);

    NetCallBlock b;
    b.selector = kNetIsEncrypted;
    b.connection = server;
    b.value = 9;
    CallNetComponent(&b, m_index);
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.value, 0);

    const struct {
        uint32_t connection;
    } handles[] = { { server }, { 0 }, { 0x12345678 } };
    for (const auto& h : handles) {
        EXPECT_EQ(Send(h.connection, "x"), kNetErrConnectionLost) << h.connection;
        EXPECT_EQ(NetCloseConnection(h.connection, m_index), kNetErrConnectionLost) << h.connection;
    }
    // The peer's close shows as a lost connection on the next read.
    Received r = ReceiveNow(client, 0, m_index);
    EXPECT_EQ(r.result, kNetErrConnectionLost);
    EXPECT_EQ(Send(client, "x"), kNetErrConnectionLost); // the failure removed the handle
}

TEST_F(LoopbackHarness, AnIdleReceiveFailsAfterTheConnectionTimeOut)
{
    auto [client, server] = ConnectedPair();
    ASSERT_EQ(NetSetConnectionTimeout(server, 1), 0);
    // Start on a whole second, so that the time-out falls on the 60th tick.
    const int64_t second = 1000000000;
    m_clock.Set((m_clock.Now() / second + 1) * second);
    Received r;
    Spawn([&] { r = ReceiveNow(server, 0, m_index); });
    EXPECT_FALSE(RunUntil([&] { return r.result <= 0; }, 59));
    EXPECT_TRUE(RunUntil([&] { return r.result <= 0; }, 2));
    EXPECT_EQ(r.result, kNetErrConnectionLost);
    (void)client;
}

TEST_F(LoopbackHarness, TheHostConnectionTimeOutDefaultsToFiveSeconds)
{
    auto [client, server] = ConnectedPair();
    ASSERT_EQ(NetSetConnectionTimeout(server, 0), 0);
    const int64_t second = 1000000000;
    m_clock.Set((m_clock.Now() / second + 1) * second);
    Received r;
    Spawn([&] { r = ReceiveNow(server, 0, m_index); });
    EXPECT_FALSE(RunUntil([&] { return r.result <= 0; }, 5 * 60 - 1));
    EXPECT_TRUE(RunUntil([&] { return r.result <= 0; }, 2));
    EXPECT_EQ(NetSetConnectionTimeout(0x777, 3), kNetErrConnectionLost);
    (void)client;
}

TEST_F(LoopbackHarness, AProcessKilledWhileItWaitsLeavesNothingBehind)
{
    auto [client, server] = ConnectedPair();
    const int16_t waiter = Spawn([&] {
        char buffer[30000]; // on the process's own stack
        int32_t n = 0;
        NetReceive(server, buffer, &n, m_index);
    });
    ASSERT_GT(waiter, 0);
    KillProcessEntry(waiter);
    // The data arrives after the waiter has gone: nothing may be written for it.
    ASSERT_EQ(Send(client, "late\r\n"), 0);
    RunUntil([] { return false; }, 5);
    EXPECT_EQ(Send(server, "x"), kNetErrConnectionLost); // its connection was closed
    EXPECT_EQ(ReceiveNow(client, 0, m_index).result, kNetErrConnectionLost);
}

// A client in a separate process, with blocking sockets: it greets, reads the
// answer, says goodbye and exits 0 only when the answer was the expected line.
[[noreturn]] void RunLineClient(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        _exit(2);
    const char hello[] = "HELLO 7Q\r\n";
    if (write(fd, hello, sizeof hello - 1) != ssize_t(sizeof hello - 1))
        _exit(3);
    char line[64];
    size_t n = 0;
    while (n < sizeof line && (n < 2 || line[n - 2] != '\r' || line[n - 1] != '\n')) {
        ssize_t r = read(fd, line + n, 1);
        if (r <= 0)
            _exit(4);
        n += size_t(r);
    }
    const char bye[] = "BYE\r\n";
    if (write(fd, bye, sizeof bye - 1) != ssize_t(sizeof bye - 1))
        _exit(5);
    close(fd);
    _exit(std::string(line, n) == "WELCOME\r\n" ? 0 : 6);
}

TEST_F(LoopbackHarness, ASeparateProcessExchangesLines)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        RunLineClient(m_port);
    const uint32_t server = Accept();
    ASSERT_NE(server, 0u);
    std::vector<std::string> lines;
    bool done = false;
    Spawn([&] {
        lines.push_back(ReceiveNow(server, 0, m_index).text);
        NetSend(server, "WELCOME\r\n", 9, m_index);
        lines.push_back(ReceiveNow(server, 0, m_index).text);
        done = true;
    });
    EXPECT_TRUE(AwaitOutside([&] { return done; }));
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(lines, (std::vector<std::string> { "HELLO 7Q\r\n", "BYE\r\n" }));
    EXPECT_EQ(NetCloseConnection(server, m_index), 0);
}

} // namespace
