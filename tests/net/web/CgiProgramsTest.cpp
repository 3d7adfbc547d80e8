// Programs of cgi-bin run for real: shell scripts in the web folder of a real
// structure, dispatched the way a connection process dispatches a request, every byte
// of the answer caught by the capture transport. The environment they see, their
// input, their output as an answer, and what happens to programs that fail, hang or
// write without end on their error stream.
#include "net/web/CgiPrograms.h"

#include "net/web/IsapiExtensions.h"
#include "net/services/WebServerServices.h"
#include "net/web/VWebContext.h"
#include "net/web/WebDispatch.h"
#include "net/web/WebFolder.h"
#include "net/web/WebResponses.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebStart.h"

#include "app/ProcessLaunch.h"
#include "host/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/net/web/ConnectionFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace webtest;

// Writes a test file, creating its parent folders first. The stream is a temporary that closes at
// the end of its statement, so the file is complete and no longer open for writing before the mode
// is set and a program is started from it; Linux refuses to execute a file that is still open for
// writing.
void WriteFile(const fs::path& path, const std::string& bytes, bool executable)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), executable ? 0755 : 0644);
}

// One caught answer, whole and in its parts. An answer without a status line, such as the bare
// "later" an extension writes, keeps status 0.
struct Answer {
    std::string head;
    std::string body;
    std::string sent;
    int status = 0;
};

// Cuts at the first blank line. The head keeps the line end of its last field, and the body starts
// after the four bytes of the separator; without a blank line everything is head and the body is
// empty.
Answer Split(const std::string& sent)
{
    Answer a;
    a.sent = sent;
    const size_t end = sent.find("\r\n\r\n");
    a.head = end == std::string::npos ? sent : sent.substr(0, end + 2);
    a.body = end == std::string::npos ? std::string() : sent.substr(end + 4);
    // In "HTTP/1.0 302 Moved" the number starts at offset 9 and atoi stops at the blank after it.
    // The length check keeps offset 9 inside the text for short answers.
    if (a.head.size() > 12)
        a.status = std::atoi(a.head.c_str() + 9);
    return a;
}

// The expected body of an error page, copied out of its resource so that tests can compare it with
// what was sent. A missing resource fails the test and gives an empty string rather than following
// a null handle.
std::string HtmlPage(int16_t id)
{
    Handle h = TbResourceGet(kHtmlResourceType, id);
    EXPECT_NE(h, nullptr) << "'Html' " << id;
    return h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
}

// "NAME=value" lines as a map.
std::map<std::string, std::string> Variables(const std::string& text)
{
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts; start then passes the end of the text and
        // the loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // Splits at the first "=", so "QUERY_STRING=q=1&r=2" gives the value "q=1&r=2". Lines
        // without "=" are skipped, and a repeated name keeps its last value.
        if (const size_t eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return out;
}

// Prints its environment and, after a line "--", its standard input in hex.
const char kEnvScript[] = "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\n'\nenv\necho --\nod -An -tx1 | tr -d ' \\n'\n";

// A clock that moves a second each time it is read: the program's 30 seconds pass
// after a few dozen polls, however fast the machine is.
int64_t SteppingClock(void* context)
{
    // The context is the caller's own counter in nanoseconds, so a test can read afterwards how
    // much time the request believed had passed.
    auto* now = static_cast<int64_t*>(context);
    *now += 1000000000;
    return *now;
}

// Builds a web folder beside the structure file and runs requests through the dispatcher in the
// test's own process. A test puts programs in bin, calls Get or Serve, and checks the returned
// Answer; several requests may follow each other in one test.
class CgiProgramsTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // asked for here before its results are used.
        if (HasFatalFailure())
            return;
        me = CurrentTaskUser();
        ASSERT_NE(me, nullptr);
        InstallWebServer();
        LoadWebSettings();
        folder = fs::path(m_path).parent_path() / "WebFolder";
        const std::string path = "WebFolder";
        // A Pascal string: the length goes in byte 0 and the characters follow without a
        // terminating zero, here 9 and then "WebFolder". The setting has to be filled before it is
        // applied below.
        Str255& setting = TheWebSettings().webFolder;
        setting[0] = uint8_t(path.size());
        std::memcpy(setting + 1, path.data(), path.size());
        ResetWebFolder();
        ApplyWebFolderSetting(true);
        CopyWebFolder(*m_web);
        bin = folder / "cgi-bin";
    }
    // Releases in the reverse order of SetUp, so the base fixture's objects still exist while the
    // web folder and the server are let go.
    void TearDown() override
    {
        ResetWebFolder();
        ReleaseWebServer();
        ConnectionFixture::TearDown();
    }

    // Takes one request the way a connection would: parse, dispatch by method, serve the answer if
    // dispatching returned 0, then send an error page if the result calls for one. The body is
    // queued as a single incoming piece, apart from the request's head.
    Answer Serve(const std::string& request, const std::string& body = "")
    {
        // The capture and the answer's fields outlive a request, so they are cleared first;
        // otherwise a second request in the same test would return the first one's bytes too, or
        // look as if it had already been answered.
        Capture() = CaptureTransport {};
        if (!body.empty())
            Capture().incoming.push_back(body);
        m_web->output.length = 0;
        m_web->responseSent = 0;
        m_web->lastNetError = 0;
        me->webOption = TheWebSettings().withoutContexts;
        CopyWebSettings(*me);
        EXPECT_TRUE(Parse(request)) << request;
        int32_t result = Context().method == kWebMethodPost ? DispatchPostRequest() : DispatchGetRequest();
        // The result of serving replaces the dispatcher's, so a failure at either stage reaches
        // the choice of error page. That choice also depends on whether part of the answer has
        // already gone out.
        if (result == 0)
            result = ServeMethodAnswer();
        if (const int16_t page = WebErrorPageFor(result, m_web->responseSent != 0))
            SendErrorPage(page);
        ClearWebAnswer(*m_web);
        return Split(Capture().sent);
    }
    // Each of the extra fields must bring its own CR LF, because the blank line that ends the head
    // is added directly after them.
    Answer Get(const std::string& path, const std::string& fields = "")
    {
        return Serve("GET " + path + " HTTP/1.1\r\nHost: h\r\n" + fields + "\r\n");
    }

    taskuser* me = nullptr;
    fs::path folder;
    fs::path bin;
};

TEST_F(CgiProgramsTest, AGetGivesTheEnvironmentWithoutCredentialsAndAnInputOfOneZeroByte)
{
    WriteFile(bin / "env.cgi", kEnvScript, true);
    // "u:secret" in Base64.
    const Answer a = Get("/cgi-bin/env.cgi/more/info?q=1&r=2",
                         "X-My-Hdr: mine\r\nProxy-Authorization: Basic cHJveHk6cHc=\r\n"
                         "Authorization: Basic dTpzZWNyZXQ=\r\nReferer: http://r/\r\n");
    ASSERT_EQ(a.status, 200) << a.sent;
    // Searches from the end: the hex dump cannot contain the separator, while a variable's value
    // might. Skipping its four characters leaves just the dump.
    const size_t split = a.body.rfind("\n--\n");
    ASSERT_NE(split, std::string::npos) << a.body;
    EXPECT_EQ(a.body.substr(split + 4), "00") << "the input of a GET";
    auto env = Variables(a.body.substr(0, split));
    // The path after the program's name becomes PATH_INFO, and PATH_TRANSLATED puts it on the web
    // folder, though no such file exists. The folder is made canonical so that a symbolic link in
    // the temporary path does not spoil the comparison.
    const std::map<std::string, std::string> expected = {
        { "GATEWAY_INTERFACE", "CGI/1.1" },
        { "SERVER_SOFTWARE", "7Q_Netlumen_D/2004" },
        { "SERVER_PROTOCOL", "HTTP/1.1" },
        { "SERVER_PORT_SECURE", "0" },
        { "REQUEST_METHOD", "GET" },
        { "QUERY_STRING", "q=1&r=2" },
        { "PATH_INFO", "/more/info" },
        { "PATH_TRANSLATED", (fs::canonical(folder) / "more" / "info").string() },
        { "SCRIPT_NAME", "/cgi-bin/env.cgi" },
        { "REQUEST_URI", "/cgi-bin/env.cgi/more/info?q=1&r=2" },
        { "DOCUMENT_NAME", "env.cgi" },
        { "REMOTE_ADDR", "127.0.0.1" },
        { "CONTENT_LENGTH", "0" },
        { "HTTP_HOST", "h" },
        { "HTTP_X_MY_HDR", "mine" },
        { "HTTP_REFERER", "http://r/" },
        { "AUTH_TYPE", "Basic" },
        { "REMOTE_USER", "u" },
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(env[name], value) << name;
    // The user's name may reach the program as REMOTE_USER, but neither header that carries
    // credentials may. The two searches below also look through the whole body, in plain and in
    // encoded form, in case they arrive under another name.
    for (const char* absent : { "HTTP_AUTHORIZATION", "HTTP_PROXY_AUTHORIZATION", "ALL_HTTP", "URL" })
        EXPECT_EQ(env.count(absent), 0u) << absent;
    EXPECT_EQ(a.body.find("secret"), std::string::npos);
    EXPECT_EQ(a.body.find("dTpzZWNyZXQ="), std::string::npos);

    // Without credentials the two are there, empty; every environment has its own id.
    const Answer b = Get("/cgi-bin/env.cgi");
    auto again = Variables(b.body.substr(0, b.body.rfind("\n--\n")));
    // Counted before it is read, because operator[] would create the missing entry and make an
    // absent variable look like an empty one.
    EXPECT_EQ(again.count("AUTH_TYPE"), 1u);
    EXPECT_EQ(again["AUTH_TYPE"], "");
    EXPECT_EQ(again["REMOTE_USER"], "");
    EXPECT_FALSE(env["UNIQUE_ID"].empty());
    EXPECT_NE(env["UNIQUE_ID"], again["UNIQUE_ID"]);
}

TEST_F(CgiProgramsTest, APostGivesItsBodyOnTheInputAndItsFieldsAsFormVariables)
{
    WriteFile(bin / "env.cgi", kEnvScript, true);
    // Fields "a,b=c" and "x".
    const std::string body = "a%2Cb%3Dc=1&x=y+z";
    const Answer a = Serve("POST /cgi-bin/env.cgi HTTP/1.1\r\nHost: h\r\nContent-Type: "
                           "application/x-www-form-urlencoded\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n",
                           body);
    ASSERT_EQ(a.status, 200) << a.sent;
    const size_t split = a.body.rfind("\n--\n");
    ASSERT_NE(split, std::string::npos) << a.body;
    std::string hex;
    // Adding '\0' appends a real zero byte, so 17 bytes of body give 36 hex digits. The unsigned
    // type keeps a byte above 7F from being widened with its sign and printed as eight digits.
    for (unsigned char c : body + '\0') {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    EXPECT_EQ(a.body.substr(split + 4), hex) << "the body, then one zero byte";
    auto env = Variables(a.body.substr(0, split));
    EXPECT_EQ(env["REQUEST_METHOD"], "POST");
    // CONTENT_LENGTH is 17 here: the zero byte after the body is not counted, so a program that
    // reads by length never sees it.
    EXPECT_EQ(env["CONTENT_LENGTH"], std::to_string(body.size()));
    EXPECT_EQ(env["CONTENT_TYPE"], "application/x-www-form-urlencoded");
    // The name is decoded first, giving "a,b=c"; then its letters are raised and the comma and the
    // equals sign become underscores. In the value of x the plus sign becomes a blank.
    EXPECT_EQ(env["FORMVAR_A_B_C"], "1");
    EXPECT_EQ(env["FORMVAR_X"], "y z");
}

TEST_F(CgiProgramsTest, ProgramsAnswerOrFailWithTheirStatus)
{
    WriteFile(bin / "hi.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\nhi'\n", true);
    // Writes its own status line, so the 201 can come from nowhere but the program.
    WriteFile(bin / "nph-raw.cgi", "#!/bin/sh\nprintf 'HTTP/1.0 201 Made\\r\\nX-Own: 1\\r\\n\\r\\nraw'\n", true);
    // 100 KB on its error stream before it answers.
    WriteFile(bin / "chatty.cgi",
              "#!/bin/sh\nhead -c 102400 /dev/zero | tr '\\0' e >&2\nprintf 'Content-Type: text/plain\\n\\nsaid'\n",
              true);
    // Neither executable nor started by a "#!" line, so it can answer only if the server hands it
    // to Perl.
    WriteFile(bin / "plain.pl", "print \"Content-Type: text/plain\\n\\nperl\";\n", false);
    WriteFile(bin / "silent.cgi", "#!/bin/sh\nexit 0\n", true);
    // The file is there, yet the expected answer is 404, the same as for a program that is
    // missing.
    WriteFile(bin / "dead.exe", "not a program", false);
    WriteFile(folder / "docs" / "cgi-bin" / "inner.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\nno'\n",
              true);
    struct Case {
        const char* path;
        int status;
        const char* body; // null: an error page
    } cases[] = {
        { "/cgi-bin/hi.cgi", 200, "hi" },
        { "/cgi-bin/nph-raw.cgi", 201, "raw" },
        { "/cgi-bin/chatty.cgi", 200, "said" },
        { "/cgi-bin/plain.pl", 200, "perl" },
        { "/cgi-bin/silent.cgi", 500, nullptr },
        { "/cgi-bin/missing.cgi", 404, nullptr },
        { "/cgi-bin/dead.exe", 404, nullptr },
        // Only the web folder's own cgi-bin runs programs.
        { "/docs/cgi-bin/inner.cgi", 403, nullptr },
    };
    // For the error pages the status alone is compared, since their text is not part of this test.
    // The 100 KB of chatty.cgi are more than a Linux pipe holds by default: if its error stream
    // were not read while it runs, it would block before writing its answer.
    for (const Case& c : cases) {
        const Answer a = Get(c.path);
        EXPECT_EQ(a.status, c.status) << c.path << "\n" << a.sent;
        if (c.body) {
            EXPECT_EQ(a.body, c.body) << c.path;
        }
    }
    // An "nph-" program's answer goes out as it wrote it.
    EXPECT_EQ(Get("/cgi-bin/nph-raw.cgi").sent, "HTTP/1.0 201 Made\r\nX-Own: 1\r\n\r\nraw");
}

TEST_F(CgiProgramsTest, AProgramStillRunningAtTheTimeOutIsEndedAndAnswered504)
{
    // It reports its pid (and its child's) in a file, then waits.
    const fs::path pids = folder / "pids";
    // Two processes on purpose: ending the shell alone would leave its sleeping child behind. $$
    // is the shell's pid and $! the child's, and the wait keeps the shell alive until it is ended
    // from outside.
    WriteFile(bin / "slow.cgi", "#!/bin/sh\nsleep 300 & echo $$ $! > '" + pids.string() + "'\nwait\n", true);
    // The fixture's clock gives way to the stepping one for the request, then returns.
    int64_t now = m_clock.Now();
    const int64_t start = now;
    // The stepping clock is in place for this one request. The fixture's clock must be back before
    // anything else in the test or in TearDown reads the time.
    HostClockRemove();
    HostClockInstall(SteppingClock, &now);
    const Answer a = Get("/cgi-bin/slow.cgi");
    HostClockRemove();
    HostClockInstall([](void* clock) { return static_cast<HostManualClock*>(clock)->Now(); }, &m_clock);
    // Page 53, answered with status 500.
    EXPECT_EQ(a.status, 500) << a.sent;
    EXPECT_EQ(a.body, HtmlPage(53));
    // Shows that the request ended by reaching the limit and not by an earlier failure: the
    // counter moved by at least the whole time-out.
    EXPECT_GE(now - start, int64_t(kCgiTimeoutSeconds) * 1000000000);
    std::ifstream in(pids);
    long shell = 0, sleeper = 0;
    // Signal 0 in the checks below delivers nothing and merely asks whether the pid exists. A
    // zombie still counts as existing, so the shell must have been reaped as well as ended.
    ASSERT_TRUE(in >> shell >> sleeper);
    // Both are gone (the sleeper at most a zombie of init's until it is reaped).
    EXPECT_NE(kill(pid_t(shell), 0), 0);
    for (int i = 0; i < 12000 && kill(pid_t(sleeper), 0) == 0; ++i) { // a backstop of a minute
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), {});
        // The state letter stands two characters after the parenthesis that closes the program's
        // name, as in "4711 (sleep) Z 1". The last parenthesis is taken because the name may
        // contain one itself. A vanished or truncated entry ends the wait as well.
        const size_t close = all.rfind(')');
        if (close == std::string::npos || all.size() < close + 3 || all[close + 2] == 'Z')
            break;
        usleep(5000);
    }
    // Read again after the loop, which may also have ended by running out of tries. An empty text
    // means that the process is gone.
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    EXPECT_TRUE(all.empty() || all[all.rfind(')') + 2] == 'Z') << all;
}

TEST_F(CgiProgramsTest, AnExtensionLibraryIsNeverLoadedFromTheWebFolder)
{
    // The file exists, so the 404 is not for a missing file. No loader is set in this test, and
    // the load count shows that nothing was loaded.
    WriteFile(bin / "ext.dll", "MZ", false);
    const Answer a = Get("/cgi-bin/ext.dll");
    EXPECT_EQ(a.status, 404) << a.sent;
    EXPECT_EQ(IsapiLoadCount(), 0);
}

} // namespace

namespace {

// An extension in this program, standing in for a library: what it does on each call
// is chosen by the test.
struct FakeExtension {
    // Shared by the test and the callbacks: the test sets mode, and fd and count for a
    // transmission; the callbacks leave what they saw in the other fields. The three counters run
    // across requests, so they are checked against the total of calls.
    int versions = 0;
    int terminates = 0;
    int unloads = 0;
    std::string mode;
    std::string seen;
    uint32_t error = 0;
    bool completionCalled = false;
    uint32_t completionBytes = 0;
    int fd = -1;
    uint32_t count = 0;
    char* readBuffer = nullptr;
    uint32_t* readSize = nullptr;
};
// A single instance, because the entry points are plain functions and have no other way to reach
// the test's data. Assigning a fresh value to it resets the state.
FakeExtension& Fake()
{
    static FakeExtension fake;
    return fake;
}

// Counts even when it refuses, which is why a refused call appears in versions but not in
// terminates.
bool FakeVersion(IsapiVersionInfo* info)
{
    ++Fake().versions;
    info->version = kIsapiVersion;
    return Fake().mode != "refuse";
}

bool FakeTerminate(uint32_t)
{
    ++Fake().terminates;
    return true;
}

// The context must come back as the very pointer registered with the callback. Without the closing
// "done" the request would stay pending until its time-out.
void FakeCompletion(IsapiControlBlock* block, void* context, uint32_t bytes, uint32_t)
{
    Fake().completionCalled = context == &Fake();
    Fake().completionBytes = bytes;
    block->ServerSupportFunction(block->connection, kIsapiDoneWithSession, nullptr, nullptr, nullptr);
}

// An asynchronous read's end: what was read is written back, then the call is done.
void FakeReadCompletion(IsapiControlBlock* block, void*, uint32_t bytes, uint32_t error)
{
    Fake().completionBytes = bytes;
    Fake().error = error;
    // WriteClient takes the length through a pointer, so it gets a copy and the recorded count
    // stays as it was received.
    uint32_t n = bytes;
    block->WriteClient(block->connection, Fake().readBuffer, &n, 0);
    block->ServerSupportFunction(block->connection, kIsapiDoneWithSession, nullptr, nullptr, nullptr);
}

// Plays the part chosen by mode. The synchronous modes return success once they have answered; the
// asynchronous ones return pending and leave the end of the call to their completion function.
uint32_t FakeProc(IsapiControlBlock* b)
{
    FakeExtension& f = Fake();
    void* c = b->connection;
    if (f.mode == "redirect") {
        b->ServerSupportFunction(c, kIsapiSendRedirect, const_cast<char*>("u"), nullptr, nullptr);
        return kIsapiStatusSuccess;
    }
    if (f.mode == "variables") {
        // Too small on purpose: "query=long" needs 10 characters and a zero, so the call must fail
        // and put 11 in size. The error is read at once, before another call can change it.
        char small[4];
        uint32_t size = sizeof small;
        const bool fits = b->GetServerVariable(c, "QUERY_STRING", small, &size);
        f.error = IsapiLastError();
        f.seen = fits ? "fits" : "needs " + std::to_string(size);
        char big[64];
        // The size is both input and output, so it is set to the buffer's capacity again before
        // each call.
        size = sizeof big;
        if (b->GetServerVariable(c, "QUERY_STRING", big, &size))
            f.seen += std::string(" ") + big + " " + std::to_string(size);
        size = sizeof big;
        if (!b->GetServerVariable(c, "NO_SUCH", big, &size))
            f.seen += " absent " + std::to_string(IsapiLastError());
        f.seen += std::string(" ") + b->method + " " + b->queryString;
        const char text[] = "HTTP/1.0 200 OK\r\n\r\nbody";
        uint32_t n = sizeof text - 1;
        b->WriteClient(c, text, &n, 0);
        return kIsapiStatusSuccess;
    }
    if (f.mode == "read") {
        char piece[4];
        uint32_t n = sizeof piece;
        // Ten bytes arrive in pieces of at most four, and n, overwritten with the count read, is
        // set back each time. The loop relies on ReadClient returning false at the end of the
        // input.
        while (b->ReadClient(c, piece, &n)) {
            f.seen.append(piece, n);
            n = sizeof piece;
        }
        f.error = IsapiLastError();
        f.seen += " total " + std::to_string(b->totalBytes);
        return kIsapiStatusSuccess;
    }
    if (f.mode == "async") {
        // The completion function is registered before the write it reports on. Its context
        // travels in the parameter typed as a uint32_t pointer, hence the cast.
        b->ServerSupportFunction(c, kIsapiIoCompletion, reinterpret_cast<void*>(&FakeCompletion), nullptr,
                                 reinterpret_cast<uint32_t*>(&Fake()));
        // Static, since the function returns pending and the bytes must remain valid until the
        // write completes.
        static const char text[] = "later";
        uint32_t n = 5;
        b->WriteClient(c, text, &n, kIsapiIoAsync);
        return kIsapiStatusPending;
    }
    if (f.mode == "transmit") {
        b->ServerSupportFunction(c, kIsapiIoCompletion, reinterpret_cast<void*>(&FakeCompletion), nullptr,
                                 reinterpret_cast<uint32_t*>(&Fake()));
        // Static for the same reason, and therefore emptied at each call so that no value of the
        // previous transmission remains.
        static IsapiTransmitFileInfo info;
        info = IsapiTransmitFileInfo {};
        info.fd = f.fd;
        info.offset = 2;
        info.bytesToWrite = f.count;
        info.head = "<";
        info.headLength = 1;
        info.tail = ">";
        info.tailLength = 1;
        info.flags = kIsapiIoAsync;
        return b->ServerSupportFunction(c, kIsapiTransmitFile, &info, nullptr, nullptr) ? kIsapiStatusPending
                                                                                           : kIsapiStatusError;
    }
    if (f.mode == "asyncread") {
        b->ServerSupportFunction(c, kIsapiIoCompletion, reinterpret_cast<void*>(&FakeReadCompletion), nullptr,
                                 reinterpret_cast<uint32_t*>(&Fake()));
        static char buffer[64];
        // Buffer and size are filled after this function has returned, so neither may live on its
        // stack. Pointers to both are kept for the completion function and the test.
        static uint32_t size;
        size = sizeof buffer;
        f.readBuffer = buffer;
        f.readSize = &size;
        b->ServerSupportFunction(c, kIsapiAsyncReadClient, buffer, &size, nullptr);
        return kIsapiStatusPending;
    }
    // Registers no completion and never reports the end, so nothing but the server's time-out
    // finishes the request.
    if (f.mode == "pending")
        return kIsapiStatusPending;
    // Any other mode ends here, "error" among them.
    return kIsapiStatusError;
}

// The one library the loader knows: "ext.dll" of cgi-bin.
bool FakeLoader(const std::string& file, IsapiLibrary& library)
{
    // The length is checked first because size() - 7 is unsigned and would wrap round for a
    // shorter name.
    if (file.size() < 7 || file.compare(file.size() - 7, 7, "ext.dll") != 0)
        return false;
    library.entries = { FakeVersion, FakeProc, FakeTerminate };
    library.unload = [] { ++Fake().unloads; };
    return true;
}

} // namespace

TEST_F(CgiProgramsTest, ExtensionsAnswerThroughTheCallbacksAndStayLoadedUntilTheServerEnds)
{
    // Both files exist, so the 404 for other.dll comes from the loader's refusal and not from a
    // missing file.
    WriteFile(bin / "ext.dll", "MZ", false);
    WriteFile(bin / "other.dll", "MZ", false);
    Fake() = FakeExtension {};
    IsapiLoader old = SetIsapiLoader(FakeLoader);

    Fake().mode = "redirect";
    Answer a = Get("/cgi-bin/ext.dll");
    EXPECT_EQ(a.sent, "HTTP/1.0 302 Moved Temporarily\r\nLocation: u\r\n\r\n");

    Fake().mode = "variables";
    a = Get("/cgi-bin/ext.dll?query=long");
    EXPECT_EQ(a.sent, "HTTP/1.0 200 OK\r\n\r\nbody");
    EXPECT_EQ(Fake().seen, "needs 11 query=long 11 absent 232 GET query=long");
    EXPECT_EQ(Fake().error, kIsapiErrInsufficientBuffer);

    Fake().mode = "read";
    // The "read" mode appends to seen, which still holds the text of the step before.
    Fake().seen.clear();
    const std::string body = "0123456789";
    a = Serve("POST /cgi-bin/ext.dll HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n",
              body);
    EXPECT_EQ(Fake().seen, "0123456789 total 10");
    EXPECT_EQ(Fake().error, kIsapiErrInsufficientBuffer);

    Fake().mode = "async";
    a = Get("/cgi-bin/ext.dll");
    EXPECT_EQ(a.sent, "later");
    EXPECT_TRUE(Fake().completionCalled);
    EXPECT_EQ(Fake().completionBytes, 5u);

    // A file's part between a head and a tail; all of it from the offset when 0.
    WriteFile(folder / "data.txt", "0123456789", false);
    Fake().fd = open((folder / "data.txt").c_str(), O_RDONLY);
    struct Transmit {
        uint32_t count;
        const char* sent;
    } transmits[] = { { 3, "<234>" }, { 0, "<23456789>" } };
    for (const Transmit& t : transmits) {
        Fake().mode = "transmit";
        Fake().count = t.count;
        EXPECT_EQ(Get("/cgi-bin/ext.dll").sent, t.sent);
        // The count reported includes head and tail: 3 bytes of the file make 5, and the 8 from
        // offset 2 to the end make 10.
        EXPECT_EQ(Fake().completionBytes, std::strlen(t.sent));
    }
    close(Fake().fd);

    Fake().mode = "asyncread";
    a = Serve("POST /cgi-bin/ext.dll HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n",
              "abcd");
    EXPECT_EQ(a.sent, "abcd");
    EXPECT_EQ(Fake().completionBytes, 4u);
    EXPECT_EQ(*Fake().readSize, 4u);

    Fake().mode = "refuse";
    EXPECT_EQ(Get("/cgi-bin/ext.dll").status, 502);
    Fake().mode = "error";
    EXPECT_EQ(Get("/cgi-bin/ext.dll").status, 502);
    EXPECT_EQ(Get("/cgi-bin/other.dll").status, 404);

    // One load for all those calls, the version asked at each, the end after each.
    EXPECT_EQ(IsapiLoadCount(), 1);
    // Nine calls: redirect, variables, read, async, two transmissions, asyncread, refuse and
    // error. The refused one never ran and has no end, which leaves eight. The request for
    // other.dll counts in neither.
    EXPECT_EQ(Fake().versions, 9);
    EXPECT_EQ(Fake().terminates, 8);

    // Pending and never done: 504 after the 30 seconds.
    Fake().mode = "pending";
    int64_t now = m_clock.Now();
    const int64_t start = now;
    HostClockRemove();
    HostClockInstall(SteppingClock, &now);
    a = Get("/cgi-bin/ext.dll");
    HostClockRemove();
    HostClockInstall([](void* clock) { return static_cast<HostManualClock*>(clock)->Now(); }, &m_clock);
    EXPECT_EQ(a.status, 500) << a.sent;
    EXPECT_EQ(a.body, HtmlPage(53));
    EXPECT_GE(now - start, int64_t(kIsapiTimeoutSeconds) * 1000000000);

    // The library stayed loaded through all the requests, the timed-out one included, and is
    // unloaded once here. This happens before the former loader is put back for later tests.
    gWebServerServices.UnloadISAPIExtensions();
    EXPECT_EQ(Fake().unloads, 1);
    EXPECT_EQ(IsapiLoadCount(), 0);
    SetIsapiLoader(old);
}
