// The web server the way a user meets it: a database made by the program, its
// properties set through the database settings' save (as the Database Properties
// dialog saves them), then the built 7q started on it in a new process, headless,
// and driven only through sockets over 127.0.0.1, in real time.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DatabaseSettings.h"
#include "app/DialogArrays.h"
#include "net/transport/NetTransportStart.h"
#include "net/web/WebStart.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using Clock = std::chrono::steady_clock;
using webtest::FreePort;
using webtest::WholeAnswer;

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A client socket once the port takes connections (-1 when it never did).
int Connect(uint16_t port, double seconds = 60)
{
    int fd = -1;
    programrun::WaitFor(
        [&] {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in a = Loopback(port);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
                return true;
            close(fd);
            fd = -1;
            return false;
        },
        seconds);
    return fd;
}

void Send(int fd, const std::string& bytes)
{
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

struct Read {
    std::string bytes;
    bool closed = false; // the server closed (or reset) the connection
};

// Reads until `enough` holds of what arrived or the connection closes, at most `seconds`.
Read ReadUntil(int fd, const std::function<bool(const std::string&)>& enough, double seconds = 30)
{
    Read r;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!enough(r.bytes) && Clock::now() < deadline) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            r.closed = true;
            break;
        }
        r.bytes.append(buffer, size_t(n));
    }
    return r;
}

Read ReadAnswer(int fd) { return ReadUntil(fd, WholeAnswer); }
Read ReadToClose(int fd, double seconds = 30)
{
    return ReadUntil(fd, [](const std::string&) { return false; }, seconds);
}

class WebProgramTest : public DatabaseRunFixture {
protected:
    void TearDown() override
    {
        for (int fd : clients)
            close(fd);
        DatabaseRunFixture::TearDown();
    }

    // Makes the database with the program ("7q --new", in a process of its own) and
    // saves these properties and web settings into it.
    void MakeDatabase(const DialogVariables& properties, const DialogVariables& web)
    {
        programrun::MakeSandbox(home.path());
        const pid_t pid = fork();
        if (pid == 0) {
            newDatabase = true;
            const int code = Run(
                [&] {
                    DialogVariables pages;
                    LoadWebPages(pages);
                    for (const auto& [name, value] : web)
                        pages[name] = value;
                    SaveWebPages(pages);
                    SaveSettingsVariables(properties);
                },
                { { StartEngineCore, StopEngineCore }, { InstallNetTransport, ReleaseNetTransport },
                  { InstallWebServer, ReleaseWebServer } });
            _exit(code == 0 && gOpenSeen ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the database was not made";
    }

    int Client(uint16_t port)
    {
        const int fd = Connect(port);
        EXPECT_GE(fd, 0) << "nothing listens on " << port;
        if (fd >= 0)
            clients.push_back(fd);
        return fd;
    }

    std::vector<int> clients;
};

TEST_F(WebProgramTest, TheSwitchStartsAServerThatAnswersKeepsAliveTurnsAwayAtItsCapAndStopsWithTheProgram)
{
    MakeDatabase({}, { { "WebMaxTasks", "10" } });
    const uint16_t port = FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });

    // A GET, answered and closed.
    int fd = Client(port);
    ASSERT_GE(fd, 0) << program.Errors();
    Send(fd, "GET /page HTTP/1.0\r\n\r\n");
    Read r = ReadToClose(fd);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.bytes.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << r.bytes;
    EXPECT_NE(r.bytes.find("\r\nServer: 7Q_Netlumen_D/2004\r\n"), std::string::npos) << r.bytes;
    EXPECT_NE(r.bytes.find("\r\nConnection: close\r\n"), std::string::npos) << r.bytes;

    // Keep-alive: two requests over one connection, the first for the home page of the
    // web folder the server made.
    fd = Client(port);
    Send(fd, "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    r = ReadAnswer(fd);
    EXPECT_FALSE(r.closed) << r.bytes;
    EXPECT_NE(r.bytes.find("\r\nConnection: Keep-Alive\r\n"), std::string::npos) << r.bytes;
    Send(fd, "GET /two HTTP/1.1\r\nHost: h\r\n\r\n");
    r = ReadToClose(fd);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.bytes.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << r.bytes;

    // Ten clients in the middle of their heads hold the ten processes the database
    // allows; the next gets the busy page and the close.
    std::vector<int> held;
    for (int i = 0; i < 10; ++i) {
        held.push_back(Client(port));
        Send(held.back(), "GET /held HTTP/1.1\r\nHost: h\r\n");
    }
    // Each held one has its process once a request behind it is refused.
    Read busy;
    ASSERT_TRUE(programrun::WaitFor([&] {
        const int next = Client(port);
        Send(next, "GET /more HTTP/1.0\r\n\r\n");
        busy = ReadToClose(next);
        return busy.bytes.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0) == 0;
    })) << busy.bytes;
    EXPECT_TRUE(busy.closed);
    EXPECT_NE(busy.bytes.find("\r\nConnection: close\r\n"), std::string::npos) << busy.bytes;

    // The program ends (and stops its server) with those clients still mid-head.
    const auto stop = Clock::now();
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    EXPECT_LT(Clock::now() - stop, std::chrono::seconds(30));
    for (int h : held) {
        const Read rest = ReadToClose(h, 10);
        EXPECT_TRUE(rest.closed);
        EXPECT_EQ(rest.bytes, "");
    }
    const int after = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    EXPECT_NE(connect(after, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << "still listening";
    close(after);
}

TEST_F(WebProgramTest, TheDatabaseThatSaysSoStartsItsServerOnItsPortWhichEndsSlowHeadsAndIdleConnections)
{
    const uint16_t port = FreePort();
    MakeDatabase({ { "TCPport", std::to_string(port) }, { "bweb", "1" } }, { { "WebKATimeout", "2" } });
    programrun::Program program(home.path(), { structure });
    const int slow = Client(port);
    ASSERT_GE(slow, 0) << program.Errors();

    // A head that comes a byte now and then: ended 2 s after its first byte, unanswered.
    const auto first = Clock::now();
    Send(slow, "GET /slow HTTP/1.1\r\n");
    Read r;
    while (!r.closed && Clock::now() - first < std::chrono::seconds(60)) {
        if (send(slow, "X", 1, MSG_NOSIGNAL) != 1)
            break;
        const Read some = ReadUntil(slow, [](const std::string& s) { return !s.empty(); }, 0.3);
        r.bytes += some.bytes;
        r.closed = some.closed;
    }
    EXPECT_LT(Clock::now() - first, std::chrono::seconds(30)) << "the slow head held its process";
    EXPECT_EQ(r.bytes, "");

    // A kept connection with no next request ends after its 2 idle seconds.
    const int idle = Client(port);
    Send(idle, "GET /index.html HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    r = ReadAnswer(idle);
    ASSERT_TRUE(WholeAnswer(r.bytes)) << r.bytes;
    EXPECT_NE(r.bytes.find("\r\nConnection: Keep-Alive\r\n"), std::string::npos) << r.bytes;
    r = ReadToClose(idle, 40);
    EXPECT_TRUE(r.closed) << "the idle connection was kept";
    EXPECT_EQ(r.bytes, "");

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

TEST_F(WebProgramTest, APortThatCannotBeOpenedIsToldAndTheProgramGoesOnWithoutTheServer)
{
    MakeDatabase({}, {});
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    clients.push_back(holder);
    socklen_t n = sizeof a;
    getsockname(holder, reinterpret_cast<sockaddr*>(&a), &n);
    const std::string port = std::to_string(ntohs(a.sin_port));

    programrun::Program program(home.path(), { "--web-port", port, structure });
    EXPECT_TRUE(programrun::WaitFor([&] { return program.Errors().find(port) != std::string::npos; }))
        << program.Errors();
    EXPECT_NE(program.Errors().find("could not open its port " + port), std::string::npos) << program.Errors();
    // Still running, and it ends as usual.
    int status = 0;
    EXPECT_EQ(waitpid(program.Pid(), &status, WNOHANG), 0);
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();

    // A switch without a port is a wrong option.
    for (const char* value : { "0", "65536", "http" }) {
        const programrun::Result wrong = programrun::RunProgram(home.path(), { "--web-port", value, structure });
        EXPECT_EQ(wrong.code, 2) << value;
        EXPECT_NE(wrong.errors.find("--web-port needs a port number"), std::string::npos) << wrong.errors;
    }
}

} // namespace
