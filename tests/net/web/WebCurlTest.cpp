// curl, a real client, reads responses of a web connection process over 127.0.0.1:
// the built-in component accepts, the process reads and parses the head, a method's
// output streams back chunked (HTTP/1.1) or buffered with its length (HTTP/1.0).
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebSettings.h"
#include "net/web/WebStart.h"

#include "app/ProcessGlobals.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Resources.h"
#include "toolbox/Memory.h"

#include "tests/net/transport/LoopbackHarness.h"
#include "tests/support/TestSupport.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

// Handed to curl as it is, so the client runs in the environment of the test.
extern char** environ;

namespace {

using namespace nettest;

// A counted string: the leading 4 is the length of CR LF CR LF, the blank line that ends a request
// head.
const uint8_t kHeadMarker[] = { 4, '\r', '\n', '\r', '\n' };

// A file that cannot be opened reads as an empty string, so a response curl never wrote shows up
// as a failed comparison.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every byte value, in a body longer than a few send pieces.
std::string Payload(size_t size)
{
    std::string s(size, '\0');
    // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is (1792 + 1) & 0xFF = 1. A piece that is lost or moved therefore changes the result.
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// Filled by the connection process and read by the test once done is set. The two results start at
// -1, so a step that was never reached cannot pass for success.
struct Served {
    bool done = false;
    bool parsed = false;
    int16_t version = 0;
    std::string path;
    int32_t readResult = -1;
    int32_t sendResult = -1;
};

class WebCurlTest : public LoopbackHarness {
protected:
    void SetUp() override
    {
        LoopbackHarness::SetUp();
        if (HasFatalFailure())
            return;
        // The program's texts and international tables, as for every web test.
        for (const char* file : { "Framework.RSR", "Res7Q.RSR", "Intl.RSR" }) {
            const std::string path = (testsupport::ShareDir() / file).string();
            // Stored before the check, so that TearDown closes the files already opened when a
            // later one fails; it skips the entry that did not open.
            m_files.push_back(TbResFileOpenByName(path, kTbResPermRead));
            ASSERT_NE(m_files.back(), kTbResNoFile) << path;
        }
        CreateMemoryMgr();
        InstallProcessGlobals();
        // The web server's start as the program makes it (its connection slot among it).
        InstallWebServer();
        ResetWebSettings();
    }
    void TearDown() override
    {
        ResetWebSettings();
        LoopbackHarness::TearDown();
        for (int16_t file : m_files)
            if (file != kTbResNoFile)
                TbResFileClose(file);
    }

    pid_t StartCurl(const std::vector<std::string>& extra, const std::string& path)
    {
        // curl writes head and body to separate files, bypasses proxies, and gives up after 30
        // seconds, so a response that never ends becomes a failed exit status.
        std::vector<std::string> args = { "curl", "-sS", "--noproxy", "*", "--max-time", "30",
                                          "-D", (m_dir / "head").string(), "-o", (m_dir / "body").string() };
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("http://127.0.0.1:" + std::to_string(m_port) + path);
        // The pointers lead into the strings of args, which must not change from here until the
        // spawn.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // Returns without waiting for curl, which has to run while Serve accepts and answers it.
        EXPECT_EQ(posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ), 0) << "curl is needed";
        return pid;
    }

    // Accepts curl's connection and serves it in a connection process that writes
    // `writes` as a method would.
    void Serve(pid_t curl, const std::vector<std::string>& writes, bool chunked, Served& served)
    {
        uint32_t peer = 0, local = 0;
        const uint32_t connection = Accept(&peer, &local);
        ASSERT_NE(connection, 0u);
        EXPECT_EQ(peer, 0x7F000001u);
        // A local copy, because the lambda would otherwise capture the fixture's pointer instead
        // of the value.
        const int16_t component = m_index;
        // The result is captured by reference, so Serve must not return before the process is
        // finished; the wait below sees to that.
        Spawn([=, &served] {
            WebProcess* web = AttachWebProcess(connection, component, peer, local);
            served.readResult = ReadRequest(kHeadMarker, kWebReadToMarker);
            VWebContext& context = *web->context;
            served.parsed = served.readResult == 0 && context.ParseRequest();
            served.version = context.version;
            served.path = context.path ? std::string(*context.path, size_t(TbHandleGetSize(context.path))) : "";
            if (served.parsed) {
                for (const std::string& w : writes)
                    context.WriteResponse(w.data(), int32_t(w.size()), chunked);
                // Ends the response; with chunked output this closes the chunks, and with buffered
                // output the length is now known.
                context.FinishResponse();
            }
            // Read before the detach, while the web process still belongs to this connection.
            served.sendResult = web->lastNetError;
            NetCloseConnection(connection, component);
            DetachWebProcess();
            served.done = true;
        });
        int status = -1;
        bool exited = false;
        EXPECT_TRUE(AwaitOutside([&] {
            // Polls without blocking, so the connection process keeps its turns. The exit is
            // remembered because a child can be collected only once.
            if (!exited && waitpid(curl, &status, WNOHANG) == curl)
                exited = true;
            return served.done && exited;
        }));
        ASSERT_TRUE(exited);
        // The exit code has a meaning only after a normal end.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "curl failed";
    }

    // Complete only after Serve has returned, since curl writes the files while it runs.
    std::string Head() const { return FileText((m_dir / "head").string()); }
    std::string Body() const { return FileText((m_dir / "body").string()); }

    testsupport::TempDir m_dir;
    std::vector<int16_t> m_files;
};

TEST_F(WebCurlTest, AChunkedResponseReadsBackToExactlyTheBytesSent)
{
    const std::string payload = Payload(50000);
    // The method's head, then the body in uneven pieces.
    std::vector<std::string> writes = { "Content-Type: application/octet-stream\r\nX-Part: 1\r\n\r\n" + payload.substr(0, 1),
                                        payload.substr(1, 9000), payload.substr(9001, 3), payload.substr(9004) };
    // "%C3%A9" is an accented e in UTF-8; the parsed path holds it as the single Mac Roman byte
    // 0x8E, without the query.
    const pid_t curl = StartCurl({}, "/stream/caf%C3%A9?x=1");
    ASSERT_GT(curl, 0);
    Served served;
    Serve(curl, writes, true, served);
    EXPECT_EQ(served.readResult, 0);
    EXPECT_TRUE(served.parsed);
    // The version holds major and minor in one byte each: 272 is 0x0110 for 1.1, and 256 is 0x0100
    // for 1.0.
    EXPECT_EQ(served.version, 272);
    EXPECT_EQ(served.path, "/stream/caf\x8E");
    EXPECT_EQ(served.sendResult, 0);
    const std::string head = Head();
    // The method wrote only header fields, so the status line was added by the server.
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("X-Part: 1\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
    const std::string body = Body();
    EXPECT_EQ(body.size(), payload.size());
    // Compared as a truth value, so that a failure does not print 50,000 raw bytes.
    EXPECT_TRUE(body == payload);
}

TEST_F(WebCurlTest, AnHttp10ClientGetsTheBufferedBodyWithItsLength)
{
    const std::string payload = Payload(20000);
    std::vector<std::string> writes = { "Content-Type: application/octet-stream\r\n\r\n" + payload.substr(0, 12345),
                                        payload.substr(12345) };
    const pid_t curl = StartCurl({ "--http1.0" }, "/old");
    ASSERT_GT(curl, 0);
    Served served;
    // Chunked output is asked for here too; the client's version 1.0 is what makes the server
    // buffer instead.
    Serve(curl, writes, true, served);
    EXPECT_TRUE(served.parsed);
    EXPECT_EQ(served.version, 256);
    const std::string head = Head();
    EXPECT_EQ(head.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << head;
    // 12345 + 7655 bytes of body, without the header fields that came with the first write.
    EXPECT_NE(head.find("Content-Length: 20000\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
    EXPECT_TRUE(Body() == payload);
}

} // namespace
