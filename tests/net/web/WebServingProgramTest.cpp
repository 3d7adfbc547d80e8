// The web server the way its clients meet it: the built 7q started with --web-port on a
// structure with table "T" and a few project methods, driven over 127.0.0.1 with raw
// sockets and curl, in real time. What a method called by URL answers, how a head or a
// body too large is refused, how slow clients are kept from the others, and how soon a
// request is answered.
#include "tests/net/xml/StartupMethodProgram.h"

#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "language/runtime/FieldConversion.h"
#include "net/web/WebTextConversions.h"

#include "tests/app/ProgramRun.h"
#include "tests/forms/lists/StoredMenuBars.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/net/web/WebClient.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <vector>

namespace {

using namespace dbrun;
using namespace startupmethod;
using namespace webtest;

// 127.0.0.2: the address of "another client" on the loopback network.
constexpr uint32_t kOtherClient = 0x7F000002;
constexpr int16_t kCmdCreateRecord = 68, kCmdSaveRecord = 53, kCmdString = 10;

// The resident memory of a process, in kilobytes (0 when unknown).
int64_t ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    return 0;
}

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class WebServingProgramTest : public StartupMethodProgramTest {
protected:
    void TearDown() override
    {
        for (int fd : fds)
            close(fd);
        fds.clear();
        if (program) {
            kill(program->Pid(), SIGTERM);
            program->Finish(60);
            program.reset();
        }
        StartupMethodProgramTest::TearDown();
    }

    // The project methods from their lines; `contexts`: served with web contexts
    // ('wcgi' 0).
    void MakeDatabase(const std::map<std::string, std::vector<Handle>>& methods, bool contexts = false)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        if (contexts) {
            Handle off = TbHandleNewZeroed(4);
            ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
            // A menu bar: the home page a context shows when a method sends nothing.
            menutest::Menu file { "File", { menutest::Item { "Count", "Count" } } };
            menutest::PutStoredBars({ { { 300 } } }, { { 300, file } });
        }
        std::vector<MethodCodeBuilder> builders(methods.size());
        std::vector<std::pair<const char*, MethodCodeBuilder*>> named;
        size_t i = 0;
        for (const auto& [name, lines] : methods) {
            for (Handle line : lines)
                builders[i].AddLine(line);
            named.emplace_back(name.c_str(), &builders[i]);
            ++i;
        }
        StoreProjectMethods(named);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // A line as typed; the table's own lines are built (the typed words know no table).
    Handle T(const std::string& text) { return Typed({ text }).front(); }

    void Start(const programrun::Options& options = {})
    {
        programrun::MakeSandbox(home.path());
        port = FreePort();
        program = std::make_unique<programrun::Program>(
            home.path(), std::vector<std::string> { "--web-port", std::to_string(port), structure }, options);
        ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program->Errors();
    }

    // The program ends as a user ends it.
    void Stop()
    {
        kill(program->Pid(), SIGTERM);
        EXPECT_EQ(program->Finish(60), 0) << program->Errors();
        errors = program->Errors();
        program.reset();
    }

    int Client(uint32_t from = 0)
    {
        const int fd = Connect(port, 60, from);
        EXPECT_GE(fd, 0) << "nothing listens on " << port;
        if (fd >= 0)
            fds.push_back(fd);
        return fd;
    }

    // One request on a connection of its own; the whole answer (the connection closes).
    std::string Ask(const std::string& request, double seconds = 60)
    {
        const int fd = Client();
        Send(fd, request);
        return ReadToClose(fd, seconds).bytes;
    }

    // The names of table T's records, in record order, read by a new process.
    std::string StoredNames()
    {
        const testsupport::ChildOutcome out = RunInNewProcess([] {
            SelectAllRecords(1);
            std::string all;
            for (int32_t record : SelectionRecords(1)) {
                if (!GotoRecord(record, 1))
                    continue;
                LanguageValueRecord value;
                if (ReadFieldOperand(FieldOperand { 1, 1 }, value) == noErr) {
                    if (Handle h = ValueToTextHandle(value, false, nullptr)) {
                        all += std::string(*h, size_t(TbHandleGetSize(h))) + ";";
                        TbHandleDispose(h);
                    }
                }
                ClearValue(value);
                UnloadRecord(1);
            }
            testsupport::ChildReport("names", all);
        });
        return out.Text("names");
    }

    uint16_t port = 0;
    std::unique_ptr<programrun::Program> program;
    std::string errors; // what the program told, once it ended
    std::vector<int> fds;
};

// A method named by a URL that runs answers 200 with what it sent (nothing: an empty
// page), and its record is saved; one that does not exist answers 404. An alert in a
// method run by URL is told on the error stream with its method and line, and the
// method goes on.
TEST_F(WebServingProgramTest, AMethodThatRanAnswers200AndAMissingOne404)
{
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    auto record = [](const char* name) {
        // CREATE RECORD([T]), [T]Name:=name, SAVE RECORD([T]).
        auto onTable = [](int16_t command) {
            return TokenLineBuilder().Command(command).Kind(kTokOpenParen).Field(0, 1).Kind(kTokCloseParen).Take();
        };
        return std::vector<Handle> { onTable(kCmdCreateRecord),
                                     TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Alpha(name).Take(),
                                     onTable(kCmdSaveRecord) };
    };
    std::vector<Handle> alertLines = { T("ALERT(\"Hello from the web\")") };
    for (Handle line : record("after the alert"))
        alertLines.push_back(line);
    MakeDatabase({ { "Web2", record("made by the web") }, { "Alerting", alertLines } });
    Start();
    const std::string ran = Ask("GET /7QACTION/Web2/abc HTTP/1.0\r\n\r\n");
    EXPECT_EQ("HTTP/1.0 200 OK", StatusLine(ran)) << ran;
    const std::string missing = Ask("GET /7QACTION/Nothing HTTP/1.0\r\n\r\n");
    EXPECT_EQ("HTTP/1.0 404 Not Found", StatusLine(missing)) << missing;
    const std::string alerting = Ask("GET /7QACTION/Alerting HTTP/1.0\r\n\r\n");
    EXPECT_EQ("HTTP/1.0 200 OK", StatusLine(alerting)) << alerting;
    EXPECT_TRUE(programrun::WaitFor([&] { return program->Errors().find("Hello from the web") != std::string::npos; }, 60));
    EXPECT_NE(program->Errors().find("Hello from the web (method \"Alerting\", line 1)"), std::string::npos)
        << program->Errors();
    Stop();
    EXPECT_EQ("made by the web;after the alert;", StoredNames()) << errors;
}

// A method that writes its own answer with SEND RAW WEB DATA: its head and body reach
// the client as it wrote them, in two pieces, and nothing of the server's own follows;
// a piece without a head gets a plain one before it.
TEST_F(WebServingProgramTest, AMethodWritesItsOwnAnswerWithRawData)
{
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    MakeDatabase({ { "Raw", { T("vEnd:=Char(13)+Char(10)"),
                              T("SEND RAW WEB DATA(\"HTTP/1.0 201 Created\"+vEnd+\"Content-Type: text/plain\"+vEnd+vEnd)"),
                              T("SEND RAW WEB DATA(\"raw \")"), T("SEND RAW WEB DATA(\"bytes\";*)") } },
                   { "Bare", { T("SEND RAW WEB DATA(\"just data\")") } } });
    Start();
    const std::string raw = Ask("GET /7QACTION/Raw HTTP/1.0\r\n\r\n");
    EXPECT_EQ(raw, "HTTP/1.0 201 Created\r\nContent-Type: text/plain\r\n\r\nraw bytes") << raw;
    const std::string bare = Ask("GET /7QACTION/Bare HTTP/1.0\r\n\r\n");
    EXPECT_EQ("HTTP/1.0 200 OK", StatusLine(bare)) << bare;
    EXPECT_EQ(bare.substr(bare.find("\r\n\r\n") + 4), "just data") << bare;
    Stop();
}

// A head past 64 KB is refused and the connection closed: 414 when the request line
// runs over, 431 when a header field does.
TEST_F(WebServingProgramTest, AHeadTooLargeIs414ForItsRequestLineAnd431ForAField)
{
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    Start();
    const struct {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        { "a 100 KB URL", "GET /" + std::string(100 * 1024, 'u') + " HTTP/1.1\r\nHost: h\r\n\r\n",
          " 414 URI Too Long" },
        { "a 70 KB header field", "GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(70 * 1024, 'x') + "\r\n\r\n",
          " 431 Request Header Fields Too Large" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = Client();
        // The server may close before it has read everything: what it wrote is read all
        // the same.
        send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
        const Read r = ReadToClose(fd);
        // The head was never read whole: the answer takes the version it can.
        EXPECT_EQ(r.bytes.rfind("HTTP/1.", 0), 0u) << r.bytes.substr(0, 200);
        EXPECT_EQ(c.status, StatusLine(r.bytes).substr(8)) << r.bytes.substr(0, 200);
        EXPECT_NE(r.bytes.find("\r\nConnection: close\r\n"), std::string::npos) << r.bytes.substr(0, 200);
        EXPECT_TRUE(r.closed);
    }
    Stop();
}

// A POST announcing a 2 GB body to a method that does not exist is answered 404 before
// its body is read, and the program does not grow by it. Bodies held at once are
// bounded: of three posts of 40 MB to a real method, those past the bound get 503 and
// the close, and the program stays well under what the three would take.
TEST_F(WebServingProgramTest, APostsBodyIsReadOnlyForATargetThatTakesItAndHeldBodiesAreBounded)
{
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    MakeDatabase({ { "Take", { T("vTaken:=1") } } });
    Start();
    const int64_t before = ResidentKilobytes(program->Pid());
    {
        const int fd = Client();
        Send(fd, "POST /7QACTION/Missing HTTP/1.1\r\nHost: h\r\nContent-Length: 2000000000\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n");
        // Some of the body goes out at once, as a client that does not wait sends it.
        const std::string some(1 << 20, 'b');
        send(fd, some.data(), some.size(), MSG_NOSIGNAL);
        const Read r = ReadUntil(fd, [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }, 60);
        EXPECT_EQ("HTTP/1.1 404 Not Found", StatusLine(r.bytes)) << r.bytes.substr(0, 200);
        EXPECT_NE(r.bytes.find("\r\nConnection: close\r\n"), std::string::npos);
    }
    EXPECT_LT(ResidentKilobytes(program->Pid()) - before, 100 * 1024);

    // Three posts of 40 MB, each sending its first megabyte and then waiting.
    std::vector<int> posts;
    for (int i = 0; i < 3; ++i) {
        const int fd = Client();
        posts.push_back(fd);
        Send(fd, "POST /7QACTION/Take HTTP/1.1\r\nHost: h\r\nContent-Length: 41943040\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n");
        const std::string some(1 << 20, 'b');
        send(fd, some.data(), some.size(), MSG_NOSIGNAL);
    }
    // What has come back on each, until one of them holds a whole head and none holds
    // a part of one; the time is only a backstop.
    std::vector<std::string> back(posts.size());
    auto head = [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; };
    programrun::WaitFor(
        [&] {
            for (size_t i = 0; i < posts.size(); ++i) {
                char buffer[4096];
                const ssize_t n = recv(posts[i], buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    back[i].append(buffer, size_t(n));
            }
            return std::any_of(back.begin(), back.end(), head) &&
                   std::all_of(back.begin(), back.end(), [&](const std::string& b) { return b.empty() || head(b); });
        },
        60);
    int busy = 0;
    for (const std::string& got : back) {
        if (StatusLine(got) == "HTTP/1.1 503 Service Unavailable") {
            ++busy;
            EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos) << got.substr(0, 200);
        } else {
            EXPECT_EQ("", got.substr(0, 200)) << "a post within the bound is read, not answered yet";
        }
    }
    EXPECT_GE(busy, 1) << program->Errors();
    EXPECT_LT(ResidentKilobytes(program->Pid()) - before, 100 * 1024);
    Stop();
}

// Three hundred connections from another address that each send a byte a second hold
// no connection process (their heads are read by the server's own polls, the oldest
// past the bound closed): twenty plain GETs meanwhile are each answered 200. The slow
// ones go on sending until the last GET is answered, so a GET kept waiting for them
// would never be answered.
TEST_F(WebServingProgramTest, SlowClientsShutNobodyElseOut)
{
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    Start();
    std::vector<int> slow;
    for (int i = 0; i < 300; ++i) {
        const int fd = Connect(port, 10, kOtherClient);
        ASSERT_GE(fd, 0) << "no connection from 127.0.0.2";
        fds.push_back(fd);
        slow.push_back(fd);
        send(fd, "G", 1, MSG_NOSIGNAL);
    }
    std::atomic<bool> done { false };
    std::thread trickle([&] {
        // The pace of a slow client, not a bound on anything.
        while (!done) {
            for (int fd : slow)
                send(fd, "E", 1, MSG_NOSIGNAL); // one the server closed just fails
            for (int i = 0; i < 20 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (int round = 0; round < 20; ++round) {
        // The guard only stops a GET that is never answered.
        const std::string answer = Ask("GET /index.html HTTP/1.0\r\n\r\n", 90);
        EXPECT_EQ("HTTP/1.0 200 OK", StatusLine(answer)) << round << ": " << answer.substr(0, 200);
        if (answer.empty())
            break;
    }
    done = true;
    trickle.join();
    Stop();
}

// A file far larger than the socket takes at once, asked for by a client that reads
// nothing for a while: the copy waits for room without holding anyone up (another
// client is answered meanwhile), and then arrives whole and byte for byte over the
// kept connection, which serves the next request. A client that goes while its copy
// waits costs nobody else anything.
TEST_F(WebServingProgramTest, ALargeFileWaitsForRoomWithoutHoldingOthersUpAndArrivesWhole)
{
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    fs::create_directories(home.path() / "WebFolder");
    std::vector<uint8_t> bytes(8 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 7 + i / 253) & 0xFF);
    testsupport::WriteFileBytes(home.path() / "WebFolder" / "big.bin", bytes);
    const std::string page = "<HTML><BODY>small</BODY></HTML>";
    testsupport::WriteFileBytes(home.path() / "WebFolder" / "page.html", std::vector<uint8_t>(page.begin(), page.end()));
    Start();
    // A small receive window: the server's copy must wait for the reader.
    auto slowClient = [&] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const int window = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        const sockaddr_in a = Loopback(port);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        fds.push_back(fd);
        return fd;
    };
    const std::string ask = "GET /big.bin HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive\r\n\r\n";
    const int slow = slowClient();
    Send(slow, ask);
    const Read head = ReadUntil(slow, [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
    ASSERT_NE(head.bytes.find("\r\n\r\n"), std::string::npos) << head.bytes.substr(0, 300);

    EXPECT_EQ("HTTP/1.0 200 OK", StatusLine(Ask("GET /page.html HTTP/1.0\r\n\r\n")));

    const size_t whole = head.bytes.find("\r\n\r\n") + 4 + bytes.size();
    const Read rest = ReadUntil(slow, [&](const std::string& b) { return head.bytes.size() + b.size() >= whole; }, 120);
    ASSERT_FALSE(rest.closed);
    const std::string got = head.bytes + rest.bytes;
    ASSERT_TRUE(WholeAnswer(got)) << got.size() << " bytes: " << got.substr(0, 300);
    const size_t end = got.find("\r\n\r\n");
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(got));
    EXPECT_NE(got.find("Content-Length: " + std::to_string(bytes.size()) + "\r\n"), std::string::npos);
    EXPECT_TRUE(got.compare(end + 4, std::string::npos, std::string(bytes.begin(), bytes.end())) == 0)
        << "the file did not arrive byte for byte";
    Send(slow, "GET /page.html HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive\r\n\r\n");
    const Read again = ReadAnswer(slow);
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(again.bytes)) << again.bytes.substr(0, 300);

    // Gone in the middle of its copy, with unread bytes (a reset).
    for (int i = 0; i < 3; ++i) {
        const int gone = slowClient();
        Send(gone, ask);
        ReadUntil(gone, [](const std::string& b) { return b.size() > 1000; });
        const linger now { 1, 0 };
        setsockopt(gone, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(gone);
        fds.erase(std::find(fds.begin(), fds.end(), gone));
    }
    EXPECT_EQ("HTTP/1.0 200 OK", StatusLine(Ask("GET /page.html HTTP/1.0\r\n\r\n")));
    Stop();
}

// A second connection to a context that another connection is being served by waits
// for it, and is answered after it (well within its wait bound) with the context's
// variables as the first request left them: the method of each saves the count it saw.
TEST_F(WebServingProgramTest, ASecondRequestToAContextWaitsForTheFirstAndSeesItsVariables)
{
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    // The context's vCount counts one more, a wait of a second or two lets the other
    // processes run, then a record is named by the count.
    std::vector<Handle> count = { T("DECLARE LONG(vCount)"), T("vCount:=vCount+1"), T("vEnd:=Current time+2"), T("While (Current time<vEnd)"),
                                  T("End while"),
                                  TokenLineBuilder().Command(kCmdCreateRecord).Kind(kTokOpenParen).Field(0, 1).Kind(kTokCloseParen).Take() };
    {
        TokenLineBuilder name;
        name.Field(1, 1).Kind(kTokAssign).Command(kCmdString).Kind(kTokOpenParen);
        name.Named(kTokProcessVariable, "vCount").Kind(kTokCloseParen);
        count.push_back(name.Take());
    }
    count.push_back(TokenLineBuilder().Command(kCmdSaveRecord).Kind(kTokOpenParen).Field(0, 1).Kind(kTokCloseParen).Take());
    MakeDatabase({ { "Count", count } }, true);
    fs::create_directories(home / "WebFolder");
    const std::string page = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(page.begin(), page.end()));
    Start();
    // The first page starts the context; its links carry the context's marker.
    const std::string first = Ask("GET /start.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ("HTTP/1.1 200 OK", StatusLine(first)) << first;
    const std::string marker = FirstLinkContext(first.substr(first.find("\r\n\r\n")));
    ASSERT_FALSE(marker.empty()) << first;

    const std::string request = "GET /7QMethod/Count" + marker + " HTTP/1.0\r\n\r\n";
    const int a = Client();
    Send(a, request);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int b = Client();
    Send(b, request);
    const Read answerA = ReadToClose(a, 60);
    const auto answeredA = Clock::now();
    const Read answerB = ReadToClose(b, 60);
    const auto answeredB = Clock::now();
    EXPECT_EQ("HTTP/1.0 200 OK", StatusLine(answerA.bytes)) << answerA.bytes.substr(0, 300);
    EXPECT_EQ("HTTP/1.0 200 OK", StatusLine(answerB.bytes)) << answerB.bytes.substr(0, 300);
    EXPECT_LE(answeredA, answeredB);
    // A method that sent nothing answers with the context's home: its menu bar.
    EXPECT_NE(answerB.bytes.find("<TITLE>Menu Bar 1</TITLE>"), std::string::npos) << answerB.bytes.substr(0, 300);
    Stop();
    EXPECT_EQ("1;2;", StoredNames()) << errors;
}

// Sequential keep-alive requests of one client, and requests on new connections, are
// answered as soon as they arrive, not at the loop's next time-out. The idle loop is
// made to wait as long as its settings allow, at once: the structure's MAXTIME at its
// largest (255 ticks) and a STEPTIME that reaches it in one step. Each request is sent
// once the loop waits: one that waited for the loop's time-out would take over four
// seconds, and the series below would outlast its guard many times over.
void SlowIdleLoop(const fs::path& home)
{
    fs::create_directories(home / "config" / "7Q");
    const std::string ini = "[7Q]\r\nSTEPTIME=65535\r\n";
    testsupport::WriteFileBytes(home / "config" / "7Q" / "7Q.INI", std::vector<uint8_t>(ini.begin(), ini.end()));
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    EXPECT_EQ(WriteSchedulerSettings(1, 0, 0, 0xFF00), 0);
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
}

// The program's main thread waits in its event poll with the idle loop's time-out: a
// state the system shows, so that a request is sent only once the loop waits.
bool WaitsInItsIdlePoll(pid_t pid, std::string& seen)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
    std::getline(f, seen);
    std::istringstream line(seen);
    long number = -1;
    std::string descriptors, count, timeout;
    if (!(line >> number >> descriptors >> count >> timeout) || number != SYS_poll)
        return false;
    return std::stoll(timeout, nullptr, 16) >= 1000;
}

void ExpectAnswersAtOnce(pid_t pid, uint16_t port, std::vector<int>& fds, const std::string& errors)
{
    // Only stops a series whose requests wait for the loop's time-out.
    const auto guard = Clock::now() + std::chrono::seconds(90);
    auto left = [&] { return std::max(0.0, std::chrono::duration<double>(guard - Clock::now()).count()); };
    std::string seen; // the main thread's system call, as the system shows it
    auto idle = [&] {
        while (!WaitsInItsIdlePoll(pid, seen) && left() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return left() > 0;
    };
    constexpr int kKept = 200, kFresh = 50;
    int answered = 0;
    // A connection keeps at most 'keMR' (100) requests: a new one every 50.
    int fd = -1;
    for (int i = 0; i < kKept; ++i) {
        if (i % 50 == 0) {
            fd = Connect(port);
            ASSERT_GE(fd, 0) << errors;
            fds.push_back(fd);
        }
        ASSERT_TRUE(idle()) << "answered " << answered << " of " << kKept + kFresh << " before the guard, waiting in " << seen;
        Send(fd, "GET /index.html HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive\r\n\r\n");
        const Read r = ReadAnswer(fd, left());
        ASSERT_TRUE(WholeAnswer(r.bytes)) << "answered " << answered << " of " << kKept + kFresh
                                          << " before the guard: " << r.bytes.substr(0, 200);
        ASSERT_EQ("HTTP/1.1 200 OK", StatusLine(r.bytes)) << r.bytes;
        ASSERT_FALSE(r.closed) << i;
        ++answered;
    }
    // Each on a connection of its own, made and then sent on once the loop waits again.
    for (int i = 0; i < kFresh; ++i) {
        ASSERT_TRUE(idle()) << "answered " << answered << " of " << kKept + kFresh << " before the guard, waiting in " << seen;
        const int next = Connect(port);
        ASSERT_GE(next, 0) << errors;
        fds.push_back(next);
        ASSERT_TRUE(idle()) << "answered " << answered << " of " << kKept + kFresh << " before the guard, waiting in " << seen;
        Send(next, "GET /index.html HTTP/1.0\r\n\r\n");
        const Read r = ReadAnswer(next, left());
        ASSERT_TRUE(WholeAnswer(r.bytes)) << "answered " << answered << " of " << kKept + kFresh
                                          << " before the guard: " << r.bytes.substr(0, 200);
        ++answered;
    }
}

TEST_F(WebServingProgramTest, RequestsAreAnsweredAtOnceHeadless)
{
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    SlowIdleLoop(home.path());
    Start();
    ExpectAnswersAtOnce(program->Pid(), port, fds, program->Errors());
    Stop();
}

TEST_F(WebServingProgramTest, RequestsAreAnsweredAtOnceWithAWindow)
{
    testsupport::XvfbDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    MakeStructure({ { "Name", kFieldAlpha, 40, 0 } });
    programrun::Options options;
    options.env = { { "DISPLAY", display.Display() }, { "SDL_VIDEODRIVER", "x11" }, { "SEVENQ_HEADLESS", "0" } };
    SlowIdleLoop(home.path());
    Start(options);
    ExpectAnswersAtOnce(program->Pid(), port, fds, program->Errors());
    Stop();
}

} // namespace
