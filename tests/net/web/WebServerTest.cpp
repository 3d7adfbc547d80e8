// The web server's processes over 127.0.0.1: the server started as the program starts
// it (settings saved in a real structure and read back by the start), the listener
// fed by the scheduler's accept, connection processes that serve, keep alive, wait in
// the pool and are capped with the 503 answer, and the stop.
#include "net/services/WebServerServices.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebFolder.h"
#include "net/web/WebPageReader.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebProcessPool.h"
#include "net/web/WebResponses.h"
#include "net/transport/SocketLayer.h"
#include "net/transport/TcpComponent.h"
#include "net/web/WebServer.h"
#include "plugins/gateway/PluginApi.h"
#include "net/web/WebSettings.h"
#include "net/web/WebStart.h"

#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "engine/database/StructureCreation.h"
#include "support/resources/ResourceData.h"
#include "support/services/WebServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/net/transport/LoopbackHarness.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/net/web/WebFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace nettest;
using webtest::FreePort;
using webtest::WholeAnswer;

constexpr ResType Key(const char (&k)[5]) { return ResType(uint8_t(k[0])) << 24 | ResType(uint8_t(k[1])) << 16 | ResType(uint8_t(k[2])) << 8 | uint8_t(k[3]); }

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the fake dispatch saw and answers.
struct Dispatch {
    int32_t gets = 0;
    int32_t posts = 0;
    int32_t result = 0;      // the handler's result
    bool answer = true;      // writes a page
    std::vector<int16_t> pages; // error pages asked for
};
Dispatch& D()
{
    static Dispatch d;
    return d;
}

// A page naming the process that serves it and its request count.
int32_t AnswerPage()
{
    WebProcess* web = CurrentWebProcess();
    if (D().answer && web) {
        const std::string body = "served by " + std::to_string(web->processNumber) + " request " +
                                 std::to_string(web->context->requestCount);
        const std::string out = "Content-Type: text/plain\r\n\r\n" + body;
        web->context->WriteResponse(out.data(), int32_t(out.size()), false);
        web->responseSent = 1;
    }
    return D().result;
}

class WebServerTest : public webtest::WebFixture {
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallNetTransport();
        ASSERT_TRUE(gNetworkServices.LoadComponents());
        m_index = FindNetComponent(kNetTcpComponentId);
        ASSERT_GT(m_index, 0);
        InstallWebServer();
        D() = Dispatch {};
        gWebServerServices = WebServerServices {};
        gWebServerServices.DispatchGetRequest = [] {
            ++D().gets;
            return AnswerPage();
        };
        gWebServerServices.DispatchPostRequest = [] {
            ++D().posts;
            return AnswerPage();
        };
        gWebServerServices.SendErrorPage = [](int16_t page) {
            D().pages.push_back(page);
            SendErrorPage(page);
        };
        TheWebServer() = WebServerState {};
        TheWebServer().webPort = 0; // the component's port, which the system chooses
        ASSERT_EQ(SetComponentOption(m_index, kNetOptWebPort, 0), 0);
        // Loopback only, as the settings name it.
        TheWebSettings().listeningAddress = INADDR_LOOPBACK;
        Save(10, 10, 10);
        // Port 0 in the properties: the component's own, which the system chooses.
        SetProperties(0, false);
    }
    void TearDown() override
    {
        for (int fd : m_clients)
            if (fd >= 0)
                close(fd);
        m_clients.clear();
        if (TheWebServer().listenerProcess != 0)
            StopWebServer();
        RunRounds([] { return CountWebProcesses() == 0; }, 2000);
        gWebServerServices = WebServerServices {};
        gNetworkServices.UnloadComponents();
        gNetworkServices = NetworkServices {};
        WebFixture::TearDown();
    }

    // 'wprs' -1, -2, -3 into the structure, where the server's start reads them.
    void Save(int32_t kept, int32_t most, int32_t max)
    {
        WebSettings& s = TheWebSettings();
        s.keptIdleProcesses = kept;
        s.mostIdleProcesses = most;
        s.maxProcesses = max;
        SaveWebSettings();
    }

    // The database's properties the server reads at its start: its port and whether
    // it starts at open.
    void SetProperties(uint16_t port, bool atOpen)
    {
        Handle prefs = nullptr;
        // The least structure has none: a header alone.
        if (GetResourceCopy(kPrefsResType, 0, &prefs, true) != noErr)
            prefs = TbHandleNewZeroed(kPrefsHeaderSize);
        ASSERT_GE(TbHandleGetSize(prefs), kPrefsHeaderSize);
        std::memcpy(*prefs + kPrefsWebPortOffset, &port, 2);
        (*prefs)[kPrefsStartWebOffset] = atOpen ? 1 : 0;
        EXPECT_EQ(WriteResourceHandle(kPrefsResType, 0, prefs, true), noErr);
        TbHandleDispose(prefs);
    }

    // Scheduler rounds, a tick on the clock before each, until `done` holds or
    // `rounds` have run: for what the server does in its own time.
    bool RunRounds(const std::function<bool()>& done, int rounds = 20000)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            m_clock.AdvanceTicks(1);
            SchedulerLoop(true);
            usleep(20);
        }
        return done();
    }

    // Scheduler rounds, the clock standing still, until `done` holds: for what the
    // clients and the kernel do, which takes the real time it takes (so no keep-alive
    // or idle wait runs out meanwhile). Only a minute without it gives up.
    bool AwaitClients(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            SchedulerLoop(true);
            usleep(20);
        }
        return true;
    }

    void Start()
    {
        ASSERT_TRUE(StartWebServer(false));
        ASSERT_GT(TheWebServer().listenerProcess, 0);
        int32_t port = 0;
        ASSERT_EQ(GetComponentOption(m_index, kNetOptWebPort, &port), 0);
        ASSERT_GT(port, 0);
        m_port = uint16_t(port);
    }

    // A raw client; the request (possibly unfinished) is sent at once.
    int Connect(const std::string& request)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        if (!request.empty()) {
            EXPECT_EQ(write(fd, request.data(), request.size()), ssize_t(request.size()));
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_clients.push_back(fd);
        return fd;
    }

    // Reads what arrived; true once the server closed.
    static bool ReadSome(int fd, std::string& into)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, size_t(n));
                continue;
            }
            // A reset closes it too.
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

    // A whole answer of a connection the server closes.
    std::string Exchange(const std::string& request)
    {
        const int fd = Connect(request);
        std::string got;
        EXPECT_TRUE(AwaitClients([&] { return ReadSome(fd, got); })) << got;
        return got;
    }

    pid_t Curl(const std::vector<std::string>& urls, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = { "curl", "-sS", "--noproxy", "*", "--max-time", "30", "-D",
                                          (m_dir / "head").string() };
        args.insert(args.end(), extra.begin(), extra.end());
        for (size_t i = 0; i < urls.size(); ++i) {
            args.push_back("-o");
            args.push_back((m_dir / ("body" + std::to_string(i))).string());
            args.push_back("http://127.0.0.1:" + std::to_string(m_port) + urls[i]);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ), 0) << "curl is needed";
        return pid;
    }

    void WaitCurl(pid_t pid)
    {
        int status = -1;
        bool exited = false;
        EXPECT_TRUE(AwaitClients([&] { return exited || (exited = waitpid(pid, &status, WNOHANG) == pid); }));
        ASSERT_TRUE(exited);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "curl failed";
    }

    std::string Head() const { return FileText((m_dir / "head").string()); }
    std::string Body(int i = 0) const { return FileText((m_dir / ("body" + std::to_string(i))).string()); }

    int16_t m_index = 0;
    uint16_t m_port = 0;
    std::vector<int> m_clients;
    testsupport::TempDir m_dir;
};

TEST_F(WebServerTest, StartsAndStopsTwiceWithOneListener)
{
    for (int round = 0; round < 2; ++round) {
        Start();
        const int16_t listener = TheWebServer().listenerProcess;
        const int16_t processes = LiveProcessRecordCount();
        // Running already: true, and no second listener.
        EXPECT_TRUE(StartWebServer(false));
        EXPECT_EQ(TheWebServer().listenerProcess, listener);
        EXPECT_EQ(LiveProcessRecordCount(), processes);
        Str255 name = {};
        TbStringListGetItem(name, kWebNetworkList, kWebListenerNameItem);
        EXPECT_EQ(FindProcessByName(name), listener);
        StopWebServer();
        EXPECT_EQ(TheWebServer().listenerProcess, 0);
        int32_t hits = -1, elapsed = -1;
        GetWebServerStatistics(&hits, &elapsed);
        EXPECT_EQ(hits, 0);
        EXPECT_EQ(elapsed, 0);
        EXPECT_FALSE(WebServerStopping());
        EXPECT_FALSE(Sched().webStop);
        // A second stop does nothing.
        StopWebServer();
        EXPECT_EQ(TheWebServer().listenerProcess, 0);
    }
}

// A plug-in starts and stops the server, and sets its process's context time-out: 0
// keeps none and answers 0, -1 only reads.
TEST_F(WebServerTest, APluginStartsAndStopsTheServerAndSetsItsTimeOut)
{
    PluginParamBlock start;
    EXPECT_EQ(GatewayDispatch(172, start), 0);
    EXPECT_GT(TheWebServer().listenerProcess, 0);
    EXPECT_NE(TheWebServer().serverRunning, 0);
    PluginParamBlock stop;
    EXPECT_EQ(GatewayDispatch(173, stop), 0);
    EXPECT_EQ(TheWebServer().listenerProcess, 0);
    EXPECT_EQ(TheWebServer().serverRunning, 0);
    // The time-out is the calling process's own.
    static std::vector<int32_t> answers;
    static int32_t stored;
    answers.clear();
    stored = 0;
    const uint8_t name[] = { 7, 'T', 'i', 'm', 'e', 'o', 'u', 't' };
    ASSERT_GT(LaunchProcess(
                  [] {
                      for (int32_t given : { 30, -1, 0, -1, -5, 2 }) {
                          PluginParamBlock b;
                          b.SetInt32(kPbArg1, given);
                          GatewayDispatch(177, b);
                          answers.push_back(b.GetInt32(kPbArg2));
                      }
                      stored = CurrentTaskUser()->webSettings[0];
                  },
                  1, 64 * 1024, name, false, -10),
              0);
    RunRounds([] { return answers.size() == 6; }, 2000);
    EXPECT_EQ(answers, (std::vector<int32_t> { 30, 30, 0, 0, 0, 2 }));
    EXPECT_EQ(stored, 120);
}

TEST_F(WebServerTest, WithoutANetworkComponentTheServerDoesNotStartAndSaysWhy)
{
    gNetworkServices.UnloadComponents();
    DialogScript().Push(DialogScriptStep::Form("attention", {}));
    EXPECT_FALSE(StartWebServer(false));
    EXPECT_EQ(TheWebServer().listenerProcess, 0);
    Str255 text = {};
    TbStringListGetItem(text, kWebNoComponentList, 1);
    ASSERT_GT(text[0], 0);
    EXPECT_EQ(DialogScript().LastFormName(), "attention");
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    // At open the property is off: nothing starts, and that is no failure.
    EXPECT_TRUE(StartWebServer(true));
    EXPECT_EQ(TheWebServer().listenerProcess, 0);
}

TEST_F(WebServerTest, ThreeRequestsOverOneKeptAliveConnectionAreServedByOneProcess)
{
    Start();
    const pid_t curl = Curl({ "/a", "/b", "/c" }, { "-H", "Connection: keep-alive" });
    ASSERT_GT(curl, 0);
    WaitCurl(curl);
    EXPECT_EQ(D().gets, 3);
    const std::string body = Body(0);
    const size_t first = body.find("served by ");
    ASSERT_NE(first, std::string::npos) << body;
    const std::string process = body.substr(first + 10, body.find(' ', first + 10) - first - 10);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Body(i), "served by " + process + " request " + std::to_string(i + 1));
    // One connection: curl says it reused it.
    EXPECT_NE(Head().find("HTTP/1.1 200"), std::string::npos);
    EXPECT_EQ(TheWebServer().requestsReceived, 3u + 1u); // the read that met the close counts too
    int32_t hits = 0, elapsed = -1;
    GetWebServerStatistics(&hits, &elapsed);
    EXPECT_EQ(hits, 4);
    EXPECT_GE(elapsed, 0);
    // The process waits in the pool under the idle name.
    ASSERT_TRUE(RunRounds([] { return CountIdleWebProcesses() == 1; }));
    Str255 idle = {};
    TbStringListGetItem(idle, kWebNetworkList, kWebIdleNameItem);
    taskuser* record = LiveTaskUser(int16_t(std::stoi(process)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->name + 1), record->name[0]),
              std::string(reinterpret_cast<const char*>(idle + 1), idle[0]));
    // The next connection goes to the pooled process, not to a new one.
    const std::string again = Exchange("GET /d HTTP/1.0\r\n\r\n");
    EXPECT_NE(again.find("served by " + process + " request 1"), std::string::npos) << again;
    EXPECT_EQ(CountWebProcesses(), 1);
}

TEST_F(WebServerTest, KeepAliveEndsAtItsMaximumRequests)
{
    TheWebSettings().keepAliveMaxRequests = 3;
    SaveWebSettings();
    Start();
    const int fd = Connect("");
    const std::string one = "GET /x HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive\r\n\r\n";
    ASSERT_EQ(write(fd, (one + one + one + one).data(), one.size() * 4), ssize_t(one.size() * 4));
    std::string got;
    ASSERT_TRUE(AwaitClients([&] { return ReadSome(fd, got); })) << got;
    // The third request closes the connection, and its answer says so; the fourth is
    // never read.
    EXPECT_EQ(D().gets, 3) << got;
    const size_t third = got.find("request 3");
    ASSERT_NE(third, std::string::npos) << got;
    const size_t thirdHead = got.rfind("HTTP/1.1 200", third);
    EXPECT_EQ(got.substr(0, thirdHead).find("Connection: close"), std::string::npos) << got;
    EXPECT_NE(got.find("Connection: Keep-Alive"), std::string::npos) << got;
    EXPECT_NE(got.find("Connection: close\r\n", thirdHead), std::string::npos) << got;
}

TEST_F(WebServerTest, EveryAnswerSaysWhetherTheConnectionStaysAndTheServerDoesAsItSaid)
{
    Start();
    struct Case {
        const char* request;
        bool answer; // the handler writes a page (else the 404 page)
        bool stays;
    } cases[] = {
        { "GET /a HTTP/1.0\r\n\r\n", true, false },
        { "GET /a HTTP/1.1\r\nHost: h\r\n\r\n", true, false },
        { "GET /a HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true, true },
        // An error page closes the connection, even for a client that asked to keep it.
        { "GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false, false },
        { "HEAD /a HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true, false },
        { "GET /a HTTP/2.0\r\nConnection: Keep-Alive\r\n\r\n", true, false },
        { "GET /a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", true, false },
    };
    for (const Case& c : cases) {
        D().answer = c.answer;
        const int fd = Connect(c.request);
        std::string got;
        bool closed = false;
        ASSERT_TRUE(RunRounds([&] { return (closed = ReadSome(fd, got)) || WholeAnswer(got); })) << c.request;
        EXPECT_NE(got.find(c.stays ? "\r\nConnection: Keep-Alive\r\n" : "\r\nConnection: close\r\n"),
                  std::string::npos)
            << c.request << got;
        if (!c.stays) {
            EXPECT_TRUE(RunRounds([&] { return closed || (closed = ReadSome(fd, got)); })) << c.request;
            continue;
        }
        // Still open a while later, and it serves the next request.
        RunRounds([] { return false; }, 50);
        EXPECT_FALSE(ReadSome(fd, got)) << c.request;
        got.clear();
        ASSERT_EQ(write(fd, "GET /b HTTP/1.0\r\n\r\n", 20), 20);
        EXPECT_TRUE(RunRounds([&] { return ReadSome(fd, got); })) << c.request;
        EXPECT_TRUE(WholeAnswer(got)) << got;
        EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos) << got;
    }
}

TEST_F(WebServerTest, AHeadPastItsBoundIsAnswered431AndClosedWhateverTheRequestSizeAllows)
{
    Start();
    ASSERT_EQ(MaxRequestSize(), INT32_MAX);
    // Lines of 100 bytes, the last one cut to the size (and then ended when whole).
    auto head = [](size_t bytes, bool whole) {
        std::string h = "GET /big HTTP/1.0\r\n";
        while (h.size() + 200 <= bytes)
            h += "X-Fill: " + std::string(90, 'f') + "\r\n";
        h += "X-Last: " + std::string(bytes - h.size() - 8 - (whole ? 2 : 0), 'g');
        if (whole)
            h += "\r\n";
        return h;
    };
    struct Case {
        size_t bytes;
        bool whole; // ends with its empty line
        const char* status;
    } cases[] = {
        { 60000, true, " 200 " },
        { kWebHeadMaximum + 64, false, " 431 Request Header Fields Too Large\r\n" },
    };
    for (const Case& c : cases) {
        std::string text = head(c.bytes, c.whole);
        if (c.whole)
            text += "\r\n";
        const int fd = Connect("");
        size_t sent = 0;
        std::string got;
        ASSERT_TRUE(RunRounds([&] {
            while (sent < text.size()) {
                const ssize_t n = write(fd, text.data() + sent, text.size() - sent);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            return sent == text.size();
        }));
        EXPECT_TRUE(RunRounds([&] { return ReadSome(fd, got); })) << c.bytes;
        EXPECT_NE(got.find(c.status), std::string::npos) << c.bytes << ": " << got.substr(0, 200);
        EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos) << got.substr(0, 200);
    }
    EXPECT_EQ(D().gets, 1);
}

TEST_F(WebServerTest, TheHeadHasItsSecondsFromItsFirstByteHoweverSlowlyItComes)
{
    TheWebSettings().keepAliveTimeout = 5; // 300 ticks
    SaveWebSettings();
    Start();
    // The head is read by the component's own polls: it holds no process meanwhile.
    const int fd = Connect("GET /slow HTTP/1.1\r\n");
    RunRounds([] { return false; }, 5);
    EXPECT_EQ(CountWebProcesses(), 0);
    std::string got;
    // A line every 50 ticks: never idle long enough for the idle end.
    uint32_t ticks = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(write(fd, "X-A: 1\r\n", 8), 8);
        m_clock.AdvanceTicks(40);
        RunRounds([] { return false; }, 10);
        ticks += 50;
        EXPECT_FALSE(ReadSome(fd, got)) << "closed after " << ticks << " ticks";
    }
    for (int i = 0; i < 4; ++i) {
        // The head may be closed by now: a write then fails, and says so.
        send(fd, "X-A: 1\r\n", 8, MSG_NOSIGNAL);
        m_clock.AdvanceTicks(40);
        RunRounds([] { return false; }, 10);
    }
    EXPECT_TRUE(RunRounds([&] { return ReadSome(fd, got); }));
    EXPECT_EQ(got, "") << "no answer";
    EXPECT_EQ(D().gets, 0);
    EXPECT_EQ(CountWebProcesses(), 0) << "no process was ever taken";
}

// Heads still coming take no process: more from one address than the bound close the
// oldest of them, and a whole request from another address is served meanwhile.
TEST_F(WebServerTest, UnfinishedHeadsTakeNoProcessAndTheOldestPastTheBoundIsClosed)
{
    Start();
    std::vector<int> heads;
    const size_t count = kTcpMostHeadsPerAddress + 8;
    for (size_t i = 0; i < count; ++i) {
        heads.push_back(Connect("GET /slow HTTP/1.1\r\nHost: h\r\n"));
        RunRounds([] { return false; }, 3);
    }
    RunRounds([] { return false; }, 50);
    EXPECT_EQ(CountWebProcesses(), 0);
    // The oldest eight are closed, unanswered; the others stay open.
    for (size_t i = 0; i < count; ++i) {
        std::string got;
        const bool closed = ReadSome(heads[i], got);
        EXPECT_EQ(closed, i < count - kTcpMostHeadsPerAddress) << i;
        EXPECT_EQ(got, "") << i;
    }
    const std::string served = Exchange("GET /whole HTTP/1.0\r\n\r\n");
    EXPECT_NE(served.find("served by "), std::string::npos) << served;
    EXPECT_EQ(CountWebProcesses(), 1);
    // A head that comes whole at last is served too.
    const int last = heads.back();
    ASSERT_EQ(write(last, "\r\n", 2), 2);
    std::string got;
    EXPECT_TRUE(AwaitClients([&] { return ReadSome(last, got) || WholeAnswer(got); })) << got;
    EXPECT_NE(got.find("served by "), std::string::npos) << got;
}

TEST_F(WebServerTest, AKeptConnectionIdleForItsSecondsIsClosedWhicheverProcessServesIt)
{
    TheWebSettings().keepAliveTimeout = 5; // seconds with nothing received
    SaveWebSettings();
    Start();
    // The first connection makes the process, the second finds it in the pool.
    for (int round = 0; round < 2; ++round) {
        const int fd = Connect("GET /k HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
        std::string got;
        ASSERT_TRUE(RunRounds([&] { return WholeAnswer(got) || ReadSome(fd, got); }));
        ASSERT_TRUE(WholeAnswer(got)) << got;
        m_clock.AdvanceTicks(4 * 60);
        RunRounds([] { return false; }, 10);
        EXPECT_FALSE(ReadSome(fd, got)) << round << ": closed before its seconds";
        m_clock.AdvanceTicks(2 * 60);
        EXPECT_TRUE(RunRounds([&] { return ReadSome(fd, got); }, 200)) << round << ": kept past its seconds";
        ASSERT_TRUE(RunRounds([] { return CountIdleWebProcesses() == 1; }));
    }
    EXPECT_EQ(CountWebProcesses(), 1);
}

TEST_F(WebServerTest, ABodyShorterThanItsLengthHoldsItsProcessNoLongerThanItsSeconds)
{
    TheWebSettings().keepAliveTimeout = 5; // seconds with nothing received
    SaveWebSettings();
    struct Read {
        int32_t result = -99;
        std::string body;
    };
    static Read read;
    gWebServerServices.DispatchPostRequest = [] {
        ++D().posts;
        WebProcess* web = CurrentWebProcess();
        read.result = ReadRequest(nullptr, 100);
        read.body.assign(*web->request.handle, size_t(web->request.length));
        return 0;
    };
    Start();
    const std::string head = "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\n";
    // Ten bytes of a hundred; the client then waits, or closes its side.
    for (const bool closes : { false, true }) {
        read = Read {};
        D().posts = 0;
        const int fd = Connect(head);
        ASSERT_TRUE(RunRounds([] { return D().posts > 0; }, 200));
        ASSERT_EQ(write(fd, "0123456789", 10), 10);
        if (closes) {
            shutdown(fd, SHUT_WR);
            ASSERT_TRUE(AwaitClients([] { return read.result != -99; }));
        } else {
            m_clock.AdvanceTicks(4 * 60);
            RunRounds([] { return false; }, 10);
            EXPECT_EQ(read.result, -99) << "ended before its seconds";
            m_clock.AdvanceTicks(2 * 60);
            ASSERT_TRUE(RunRounds([] { return read.result != -99; }, 200)) << "held past its seconds";
            EXPECT_EQ(read.result, kWebHeadTimedOut);
        }
        // Whatever arrived, the body is not whole.
        EXPECT_TRUE(read.result != 0 || read.body.size() < 100) << closes;
        std::string got;
        EXPECT_TRUE(AwaitClients([&] { return ReadSome(fd, got); })) << closes;
        ASSERT_TRUE(RunRounds([] { return CountIdleWebProcesses() == 1; })) << closes;
    }
}

TEST_F(WebServerTest, AStopEndsTheWaitForTheNextRequestAndClosesTheHeadsStillComing)
{
    Start();
    // One connection kept alive after an answer (its process waits for the next
    // request), two in the middle of their heads (read by the component, no process).
    const int kept = Connect("GET /k HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    std::string got;
    ASSERT_TRUE(RunRounds([&] { return WholeAnswer(got) || ReadSome(kept, got); }));
    ASSERT_TRUE(WholeAnswer(got)) << got;
    const int a = Connect("GET /a HTTP/1.1\r\nHost: h\r\n");
    const int b = Connect("GET /b HTTP/1.1\r\n");
    RunRounds([] { return false; }, 50);
    ASSERT_EQ(CountWebProcesses(), 1);
    // No tick passes meanwhile: only the stop ends these waits.
    // Only stops a stop that never ends: the test dies and says so.
    alarm(120);
    StopWebServer();
    alarm(0);
    EXPECT_EQ(TheWebServer().listenerProcess, 0);
    EXPECT_EQ(CountWebProcesses(), 0);
    for (int fd : { kept, a, b }) {
        std::string rest;
        EXPECT_TRUE(RunRounds([&] { return ReadSome(fd, rest); }));
        EXPECT_EQ(rest, "");
    }
}

TEST_F(WebServerTest, TheDatabasePropertiesNameThePortAndStartTheServerAtOpen)
{
    const uint16_t port = FreePort();
    SetProperties(port, true);
    ASSERT_TRUE(StartWebServer(true));
    ASSERT_GT(TheWebServer().listenerProcess, 0);
    EXPECT_EQ(NetWebPort(), port);
    m_port = port;
    EXPECT_NE(Exchange("GET /p HTTP/1.0\r\n\r\n").find("served by "), std::string::npos);
    StopWebServer();

    // Off: the open starts nothing, and that is no failure.
    SetProperties(port, false);
    EXPECT_TRUE(StartWebServer(true));
    EXPECT_EQ(TheWebServer().listenerProcess, 0);

    // A port in use: the server does not run, and the alert names the port.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1; // the server's closed connections wait on the port
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    m_clients.push_back(holder);
    SetProperties(port, true);
    DialogScript().Push(DialogScriptStep::Form("attention", {}));
    EXPECT_FALSE(StartWebServer(true));
    EXPECT_EQ(TheWebServer().listenerProcess, 0);
    const std::string told = DialogScript().LastFormVariables().at("mess0");
    EXPECT_NE(told.find(std::to_string(port)), std::string::npos) << told;
}

TEST_F(WebServerTest, AtTheCapANewConnectionGetsTheBusyPageUnlessAPooledProcessWaits)
{
    Start();
    // Ten connections kept alive after their answers hold ten processes (each waits for
    // its connection's next request).
    std::vector<int> held;
    auto hold = [&] {
        const int fd = Connect("GET /kept HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
        std::string got;
        EXPECT_TRUE(AwaitClients([&] { return WholeAnswer(got) || ReadSome(fd, got); }));
        EXPECT_TRUE(WholeAnswer(got)) << got;
        return fd;
    };
    for (int i = 0; i < 10; ++i)
        held.push_back(hold());
    ASSERT_TRUE(RunRounds([] { return CountWebProcesses() == 10; })) << CountWebProcesses();
    Handle page = TbResourceGet(kHtmlResourceType, kWebBusyPage);
    ASSERT_NE(page, nullptr) << "the shipped 'Html' 56 page";
    const std::string html(*page, size_t(TbHandleGetSize(page)));
    auto expectBusy = [&] {
        const pid_t curl = Curl({ "/more" });
        ASSERT_GT(curl, 0);
        WaitCurl(curl);
        const std::string head = Head();
        EXPECT_EQ(head.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0), 0u) << head;
        EXPECT_NE(head.find("Server: 7Q_Netlumen_D/2004\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find("Content-Length: " + std::to_string(html.size()) + "\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find("Connection: close\r\n"), std::string::npos) << head;
        EXPECT_EQ(Body(), html);
    };
    expectBusy();
    EXPECT_EQ(D().gets, 10);
    // Three clients go away between requests: their processes wait idle in the pool,
    // and a connection that comes now is served by one of them.
    for (int i = 0; i < 3; ++i) {
        close(held[size_t(i)]);
        m_clients[size_t(i)] = -1;
    }
    ASSERT_TRUE(RunRounds([] { return CountIdleWebProcesses() == 3; })) << CountIdleWebProcesses();
    EXPECT_EQ(CountWebProcesses(), 10);
    const std::string served = Exchange("GET /pooled HTTP/1.0\r\n\r\n");
    EXPECT_NE(served.find("served by "), std::string::npos) << served;
    EXPECT_EQ(D().gets, 11);
    EXPECT_EQ(CountWebProcesses(), 10);
    // Once the waiting processes are taken, the cap holds again.
    ASSERT_TRUE(RunRounds([] { return CountIdleWebProcesses() == 3; }));
    for (int i = 0; i < 3; ++i)
        hold();
    ASSERT_TRUE(RunRounds([] { return CountIdleWebProcesses() == 0; }));
    expectBusy();
    int32_t current = 0, highest = 0;
    GetWebProcessCounts(&current, &highest);
    EXPECT_EQ(current, 10);
    EXPECT_EQ(highest, 10);
}

TEST_F(WebServerTest, TwoHundredClientsAtOnceAreEachAnswered)
{
    Save(50, 50, 50);
    Start();
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i)
        fds.push_back(Connect("GET /burst HTTP/1.0\r\n\r\n"));
    std::vector<std::string> got(fds.size());
    std::vector<bool> done(fds.size(), false);
    ASSERT_TRUE(AwaitClients([&] {
        bool all = true;
        for (size_t i = 0; i < fds.size(); ++i)
            if (!done[i])
                all &= (done[i] = ReadSome(fds[i], got[i]));
        return all;
    }));
    int pages = 0, busy = 0;
    for (const std::string& g : got) {
        if (g.find(" 200 ") != std::string::npos && g.find("served by ") != std::string::npos)
            ++pages;
        else if (g.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0) == 0)
            ++busy;
        else
            ADD_FAILURE() << "no answer: " << g;
    }
    EXPECT_EQ(pages + busy, 200);
    EXPECT_GT(pages, 0);
    EXPECT_LE(TheWebServer().highestProcessCount, 50u);
}

TEST_F(WebServerTest, HeadBadVersionsAndOtherMethodsTakeTheirRoads)
{
    Start();
    const std::string head = Exchange("HEAD / HTTP/1.0\r\n\r\n");
    EXPECT_NE(head.find("Content-Length: 0\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "") << head;
    EXPECT_EQ(D().gets, 0);

    const std::string bad = Exchange("GET / HTTP/2.0\r\n\r\n");
    EXPECT_NE(bad.find(" 400 "), std::string::npos) << bad;
    EXPECT_EQ(bad.substr(bad.find("\r\n\r\n") + 4), "HTTP/1.0 400 Bad request") << bad;

    const std::string put = Exchange("PUT /p HTTP/1.0\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(D().posts, 1) << put;
    EXPECT_NE(put.find("served by "), std::string::npos) << put;
}

TEST_F(WebServerTest, TheHandlerResultChoosesTheErrorPage)
{
    Start();
    struct Case {
        int32_t result;
        bool answer;
        int16_t page; // 0: none
        const char* status;
    } cases[] = {
        { 0, false, 45, " 404 " },  { -43, false, 45, " 404 " }, { -35, true, 45, " 200 " },
        { -108, false, 46, " 500 " }, { -3, false, 48, " 500 " }, { -2, false, 52, " 200 " },
        { -10002, false, 0, nullptr }, { -77, false, 51, " 500 " }, { -77, true, 0, " 200 " },
    };
    for (const Case& c : cases) {
        D().pages.clear();
        D().result = c.result;
        D().answer = c.answer;
        const std::string got = Exchange("GET /r HTTP/1.0\r\n\r\n");
        if (c.page == 0)
            EXPECT_TRUE(D().pages.empty()) << c.result;
        else
            EXPECT_EQ(D().pages, std::vector<int16_t>({ c.page })) << c.result;
        if (c.status)
            EXPECT_NE(got.find(c.status), std::string::npos) << c.result << ": " << got;
        else
            EXPECT_EQ(got, "") << c.result;
    }
    EXPECT_EQ(WebErrorPageFor(-10051, false), 0);
    EXPECT_EQ(WebErrorPageFor(-10052, false), 51);
    EXPECT_EQ(WebErrorPageFor(-120, true), 45);
}

TEST_F(WebServerTest, IdleProcessesEndByThePoolRulesAndTheMemoryHook)
{
    struct Case {
        int32_t kept, most;
        int32_t idleAfterClose; // idle processes right after the connections close
        uint32_t ticks;         // then this long in the pool
        int32_t left;
    } cases[] = {
        { 10, 0, 0, 0, 0 },    // 'wprs' -2 = 0: the process ends as its connection closes
        { 0, 10, 3, 400, 0 },  // 'wprs' -1 = 0: the first 300-tick wait ends it
        { 10, 10, 3, 400, 3 }, // both allow: they stay
    };
    for (const Case& c : cases) {
        Save(c.kept, c.most, 10);
        Start();
        // Three connections kept alive after their answers: three processes.
        std::vector<int> fds;
        for (int i = 0; i < 3; ++i) {
            fds.push_back(Connect("GET /i HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"));
            std::string answer;
            ASSERT_TRUE(AwaitClients([&] { return WholeAnswer(answer) || ReadSome(fds.back(), answer); }));
        }
        ASSERT_TRUE(RunRounds([] { return CountWebProcesses() == 3; }));
        // The clients go: each process is through with its connection.
        for (int fd : fds)
            shutdown(fd, SHUT_WR);
        std::vector<std::string> got(3);
        ASSERT_TRUE(AwaitClients([&] { return ReadSome(fds[0], got[0]) && ReadSome(fds[1], got[1]) && ReadSome(fds[2], got[2]); }));
        ASSERT_TRUE(RunRounds([&] { return CountIdleWebProcesses() == c.idleAfterClose && CountWebProcesses() == c.idleAfterClose; }))
            << c.kept << "/" << c.most << ": " << CountWebProcesses();
        if (c.ticks) {
            m_clock.AdvanceTicks(c.ticks);
            RunRounds([] { return false; }, 30);
        }
        EXPECT_EQ(CountWebProcesses(), c.left) << c.kept << "/" << c.most;
        if (c.left > 0) {
            // Memory runs short: the hook asks every idle process to end.
            EXPECT_EQ(gWebServices.EndIdleWebProcesses(), 0);
            EXPECT_TRUE(RunRounds([] { return CountWebProcesses() == 0; }));
        }
        StopWebServer();
        ASSERT_EQ(TheWebServer().listenerProcess, 0);
        for (int fd : fds)
            close(fd);
        m_clients.clear();
    }
}


// Every piece the server's sockets sent: its length, whether it was held for more
// (a send saying more follows, or a file piece while the socket is corked), whether it
// was copied from a file; and the uncorking that pushes the held pieces.
struct SocketSend {
    size_t length;
    bool held;
    bool fromFile;
    bool uncork;
};
std::vector<SocketSend>& SocketSends()
{
    static std::vector<SocketSend> sends;
    return sends;
}

bool Corked(int fd)
{
    int on = 0;
    socklen_t n = sizeof on;
    return getsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, &n) == 0 && on != 0;
}

long RecordingSend(int fd, const void* data, size_t length, int flags)
{
    const long sent = PosixSocketLibrary().send(fd, data, length, flags);
    if (sent > 0)
        SocketSends().push_back({ size_t(sent), (flags & MSG_MORE) != 0 || Corked(fd), false, false });
    return sent;
}

long RecordingSendFile(int fd, int file, int64_t offset, size_t length)
{
    const long sent = PosixSocketLibrary().sendfile(fd, file, offset, length);
    if (sent > 0)
        SocketSends().push_back({ size_t(sent), Corked(fd), true, false });
    return sent;
}

int RecordingSetSockOpt(int fd, int level, int option, const void* value, unsigned length)
{
    const int r = PosixSocketLibrary().setsockopt(fd, level, option, value, length);
    if (r == 0 && level == IPPROTO_TCP && option == TCP_CORK && *static_cast<const int*>(value) == 0)
        SocketSends().push_back({ 0, false, false, true });
    return r;
}

// The server over sockets that record their sends, its dispatch sending the file of
// the web folder that the test names.
class WebFileSendTest : public WebServerTest {
protected:
    void SetUp() override
    {
        static SocketLibrary recording = [] {
            SocketLibrary lib = PosixSocketLibrary();
            lib.send = RecordingSend;
            lib.sendfile = RecordingSendFile;
            lib.setsockopt = RecordingSetSockOpt;
            return lib;
        }();
        SetSocketLibrary(&recording);
        WebServerTest::SetUp();
        if (HasFatalFailure())
            return;
        gWebServerServices.DispatchGetRequest = [] {
            ++D().gets;
            WebProcess* web = CurrentWebProcess();
            Handle path = TbHandleNew(int32_t(Served().size()));
            std::memcpy(*path, Served().data(), Served().size());
            const int32_t result = SendWebFile(path, &web->output);
            TbHandleDispose(path);
            return result;
        };
    }
    void TearDown() override
    {
        WebServerTest::TearDown();
        SetSocketLibrary(nullptr);
        SocketSends().clear();
    }
    static std::string& Served()
    {
        static std::string path;
        return path;
    }
};

// Over one kept-alive connection each file leaves whole and at once: every piece of
// an answer but its last is held for the next (a send saying more follows, or a file
// piece while the socket is corked), so that the pieces leave in full segments instead
// of one each; the end of the answer pushes them all, so that nothing waits for bytes
// that will not come. A streamed file is copied from the file by the system.
TEST_F(WebFileSendTest, EachPieceButAnAnswersLastIsHeldForTheNext)
{
    Start();
    int16_t volume = 0;
    int32_t folderId = 0;
    CurrentWebFolder(&volume, &folderId);
    std::string folder;
    ASSERT_EQ(WebFolderPathText(volume, folderId, folder), noErr);
    struct Case {
        const char* name;
        size_t size;
        bool streamed;
    } cases[] = {
        { "small.bin", 1000, false },      // with its head in one send
        { "whole.bin", 20000, false },     // read whole, sent in pieces
        { "streamed.bin", 100000, true },  // piece by piece from the file
        { "empty.bin", 0, false },
        { "even.bin", 8192 * 5, true },    // its last piece a whole one
        { "after.bin", 3000, false },      // a plain answer behind streamed ones
    };
    const int fd = Connect("");
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 13 + i / 251) & 0xFF);
        std::ofstream(folder + "/" + c.name, std::ios::binary) << bytes;
        Served() = std::string("/") + c.name;
        SocketSends().clear();
        const std::string request = "GET /" + std::string(c.name) + " HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive\r\n\r\n";
        ASSERT_EQ(write(fd, request.data(), request.size()), ssize_t(request.size()));
        std::string got;
        bool closed = false;
        ASSERT_TRUE(AwaitClients([&] { return (closed = ReadSome(fd, got)) || webtest::WholeAnswer(got); })) << c.name;
        ASSERT_FALSE(closed) << c.name << ": " << got.substr(0, 300);
        const size_t end = got.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << c.name;
        EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.substr(0, end);
        EXPECT_NE(got.find("Connection: Keep-Alive\r\n"), std::string::npos) << got.substr(0, end);
        EXPECT_TRUE(got.substr(end + 4) == bytes) << c.name << " did not arrive byte for byte";

        std::vector<SocketSend> data;
        bool pushedAtEnd = false;
        for (const SocketSend& s : SocketSends()) {
            if (s.uncork) {
                pushedAtEnd = true;
                continue;
            }
            data.push_back(s);
            pushedAtEnd = !s.held;
        }
        ASSERT_FALSE(data.empty()) << c.name;
        size_t total = 0, fromFile = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            total += data[i].length;
            fromFile += data[i].fromFile ? data[i].length : 0;
            if (i + 1 < data.size()) {
                EXPECT_TRUE(data[i].held) << c.name << " piece " << i;
            }
        }
        EXPECT_TRUE(pushedAtEnd) << c.name << ": its last piece waits";
        EXPECT_EQ(total, got.size()) << c.name;
        EXPECT_EQ(fromFile, c.streamed ? c.size : 0u) << c.name;
    }
    EXPECT_EQ(D().gets, int32_t(std::size(cases)));
}

} // namespace
