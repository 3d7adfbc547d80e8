// The HTTP client against peers on loopback: what goes out (the request line with and
// without a proxy, the CONNECT tunnel, credentials, Content-Length), what comes back
// (100 Continue, chunked, until-close and counted bodies), and the peers that lie
// about sizes. Plus the proxy settings and the bypass patterns.
#include "net/transport/HttpClient.h"

#include "host/Base64.h"
#include "net/services/XmlFetchServices.h"
#include "net/transport/NetBufferPool.h"

#include "tests/net/transport/LoopbackHarness.h"
#include "tests/net/transport/OutsideProgram.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/net/transport/ScriptedHttpPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::ScriptedHttpPeer;
namespace fs = std::filesystem;

class HttpClientTest : public nettest::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        TheProxySettings() = ProxySettings {};
    }
    void TearDown() override
    {
        TheProxySettings() = ProxySettings {};
        ComponentFixture::TearDown();
    }

    struct Outcome {
        int16_t result = 0;
        int16_t status = 0;
        std::string headers;
        std::string body;
        bool hasBody = false;
    };

    // One request on the main fiber (its waits poll the component).
    Outcome Request(const std::string& url, int16_t method = kHttpGet, const std::string& body = "")
    {
        HTTP http(url.c_str(), false, nullptr, false, false, true);
        return Run(http, method, body);
    }
    static Outcome Run(HTTP& http, int16_t method, const std::string& body)
    {
        Net_BufferPool chain;
        chain.AddTextSegment(false);
        if (!body.empty())
            TextBufferAppend(chain.AddTextSegment(false), body.data(), int32_t(body.size()));
        http.bodyChain = &chain;
        Outcome o;
        o.result = http.SendRequest(method);
        o.status = http.GetStatusCode();
        o.headers = http.ResponseHeaders();
        const void* data = nullptr;
        const int32_t n = http.GetResponseBody(&data);
        o.hasBody = data != nullptr;
        if (data)
            o.body.assign(static_cast<const char*>(data), size_t(n));
        return o;
    }
    static std::string Local(const ScriptedHttpPeer& peer, const std::string& path = "x")
    {
        return "http://127.0.0.1:" + std::to_string(peer.Port()) + "/" + path;
    }
    static void UseProxy(uint16_t port, std::vector<std::string> bypass = {})
    {
        ProxySettings& s = TheProxySettings();
        s.host[0] = 9;
        std::memcpy(s.host + 1, "127.0.0.1", 9);
        s.port = port;
        s.bypass = std::move(bypass);
    }
};

TEST(HttpUrl, PartsOfTheUrl)
{
    TheProxySettings() = ProxySettings {};
    struct Case {
        const char* url;
        const char* host;
        int32_t port;
        bool secure;
        bool hasPath;
        const char* path;
        const char* authorization; // null: none
    } cases[] = {
        { "https://h/p", "h", 443, true, true, "p", nullptr },
        { "https://h:8443/p", "h", 8443, true, true, "p", nullptr },
        { "http://user:pw@h:81/x", "h", 81, false, true, "x", "Basic dXNlcjpwdw==" },
        { "HTTP://H/a/b?c=d", "H", 80, false, true, "a/b?c=d", nullptr },
        { "http://h", "h", 80, false, false, "", nullptr },
        { "h:8080/svc", "h", 8080, false, true, "svc", nullptr },
        { "see http://h/p", "h", 80, false, true, "p", nullptr },
        { "http://h:/p", "h", 0, false, true, "p", nullptr },
        { "http://solo@h/", "h", 80, false, true, "", "Basic c29sbzo=" },
    };
    for (const Case& c : cases) {
        HTTP http(c.url, false, nullptr, false, false, true);
        EXPECT_EQ(http.Host(), c.host) << c.url;
        EXPECT_EQ(http.Port(), c.port) << c.url;
        EXPECT_EQ(http.Secure(), c.secure) << c.url;
        EXPECT_EQ(http.HasPath(), c.hasPath) << c.url;
        EXPECT_EQ(http.Path(), c.path) << c.url;
        std::string auth;
        const bool found = FindHeaderValue("\r\n" + http.RequestHeaders(), "Authorization", auth);
        EXPECT_EQ(found, c.authorization != nullptr) << c.url;
        if (c.authorization) {
            EXPECT_EQ(auth, c.authorization) << c.url;
        }
        // The Host header carries the host without its port.
        std::string host;
        EXPECT_TRUE(FindHeaderValue("\r\n" + http.RequestHeaders(), "Host", host));
        EXPECT_EQ(host, c.host);
    }
    // With path encoding the path goes in percent-encoded.
    HTTP encoded("http://h/a b", true, nullptr, false, false, false);
    EXPECT_EQ(encoded.Path(), "a%20b");
    HTTP none(nullptr, false, nullptr, false, false, false);
    EXPECT_EQ(none.SetURL(nullptr, false), 1);
}

TEST(HttpUrl, LongCredentialsStayOnOneHeaderLine)
{
    const std::string user(120, 'u');
    HTTP http("http://h/p", false, nullptr, false, false, false);
    EXPECT_EQ(http.SetBasicAuthorization(user.c_str(), "secret"), 0);
    std::string value;
    ASSERT_TRUE(FindHeaderValue("\r\n" + http.RequestHeaders(), "Authorization", value));
    EXPECT_EQ(value.find('\n'), std::string::npos);
    std::string decoded;
    ASSERT_TRUE(HostDecodeBase64(value.substr(6), decoded));
    EXPECT_EQ(decoded, user + ":secret");
    EXPECT_NE(http.SetBasicAuthorization(nullptr, "x"), 0);
    // A header value with a line end would split the head: refused.
    EXPECT_NE(http.AddHeader("X-Test", "a\r\nInjected: 1"), 0);
    EXPECT_EQ(http.RequestHeaders().find("Injected"), std::string::npos);
}

TEST(HttpProxy, ServerTextsReduceToHostAndPort)
{
    struct Case {
        const char* value;
        const char* host;
        const char* port;
    } cases[] = {
        { "http=p:3128;https=q:1", "p", "3128" },
        { "ftp=f:21;http=p:3128", "p", "3128" },
        { "p", "p", "80" },
        { "http://p:8080/", "p", "8080/" },
        { "http=http://p:9", "p", "9" },
    };
    for (const Case& c : cases) {
        std::string host, port;
        ReduceProxyServer(c.value, host, port);
        EXPECT_EQ(host, c.host) << c.value;
        EXPECT_EQ(port, c.port) << c.value;
    }
}

TEST(HttpProxy, TheEnvironmentFeedsTheReduction)
{
    struct Case {
        ProxyEnvironment env;
        int16_t result;
        const char* host;
        const char* port;
        int32_t count;
    } cases[] = {
        { { "http://p:3128", "http://q:1", "" }, 0, "p", "3128", 0 },
        { { "http://user:pw@p:3128/", "", "a.local, .corp" }, 0, "p", "3128/", 3 },
        { { "", "q:1", "" }, 0, "q", "1", 0 },
        { { "", "", "x" }, 1, "", "", 0 },
    };
    for (const Case& c : cases) {
        std::string port, host;
        std::vector<std::string> patterns;
        int32_t count = -1;
        EXPECT_EQ(ReadProxySettings(port, host, &patterns, count, c.env), c.result) << c.env.httpProxy;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(count, c.count);
    }
    EXPECT_EQ(SplitProxyBypassList("a.local, .corp"), (std::vector<std::string> { "a.local", "*.a.local", "*.corp" }));
}

TEST(HttpProxy, StartUpReadsTheProcessEnvironment)
{
    ScopedEnv env;
    for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY" })
        env.Unset(name);
    env.Set("http_proxy", "http://proxy.test:3128");
    env.Set("no_proxy", ".inside");
    StartHttpClient();
    const ProxySettings& s = TheProxySettings();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.host + 1), s.host[0]), "proxy.test");
    EXPECT_EQ(s.port, 3128);
    EXPECT_EQ(s.bypass, (std::vector<std::string> { "*.inside" }));
    EXPECT_EQ(s.bodyCap, kHttpDefaultBodyCap);
    env.Unset("http_proxy");
    env.Unset("no_proxy");
    StartHttpClient();
    EXPECT_EQ(TheProxySettings().host[0], 0);
    TheProxySettings() = ProxySettings {};
}

TEST(HttpProxy, BypassPatternsAreLowerCasedHostsAreNot)
{
    struct Case {
        const char* pattern;
        const char* host;
        bool bypassed;
    } cases[] = {
        { "*.LOCAL", "a.local", true },  { "*.local", "A.LOCAL", false }, { "a?c", "abc", true },
        { "a?c", "ac", false },          { "*", "anything", true },       { "h**", "h", true },
        { "*.corp", "corp", false },     { "exact", "exact", true },      { "exact", "exact.more", false },
    };
    for (const Case& c : cases) {
        std::vector<std::string> patterns { "nothing", c.pattern };
        EXPECT_EQ(HTTP::IsProxyBypassed(c.host, patterns, 2), c.bypassed) << c.pattern << " " << c.host;
    }
    std::vector<std::string> patterns { "A.B" };
    HTTP::IsProxyBypassed("x", patterns, 1);
    EXPECT_EQ(patterns[0], "a.b"); // mapped in place
}

TEST(HttpHead, ContentLengthAndChunkSizes)
{
    struct Case {
        const char* headers;
        int64_t length;
    } cases[] = {
        { "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", 12 },
        { "HTTP/1.1 200 OK\r\ncontent-length:        7\r\n\r\n", 7 },
        { "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nContent-Length: 7\r\n\r\n", -1 },
        { "HTTP/1.1 200 OK\r\n\r\n", -1 },
        { "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", -2 },
        { "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -2 },
        { "HTTP/1.1 200 OK\r\nContent-Length: 4294967301\r\n\r\n", -2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetContentLength(c.headers), c.length) << c.headers;
    const std::string longValue = "HTTP/1.1 200 OK\r\nContent-Length: " + std::string(81, ' ') + "5\r\n\r\n";
    EXPECT_EQ(GetContentLength(longValue), -1);

    struct Hex {
        const char* text;
        uint32_t value;
        bool overflow;
    } hex[] = {
        { "1a\r\n", 26, false },   { "  0x1F;ext\r\n", 31, false }, { "FFFFFFFF\r\n", 0xFFFFFFFFu, false },
        { "100000000\r\n", 0xFFFFFFFFu, true }, { "zz", 0, false },
    };
    for (const Hex& h : hex) {
        bool overflow = false;
        EXPECT_EQ(ParseHexNumber(h.text, std::strlen(h.text), &overflow), h.value) << h.text;
        EXPECT_EQ(overflow, h.overflow) << h.text;
    }
    std::string v;
    EXPECT_FALSE(FindHeaderValue("Location: at-start\r\n", "Location", v));
    EXPECT_TRUE(FindHeaderValue("HTTP/1.1 302 Found\r\nlocation:  /next\r\n\r\n", "Location", v));
    EXPECT_EQ(v, " /next");
}

TEST_F(HttpClientTest, AnswersOfEveryShape)
{
    const std::string big(40000, 'b');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int16_t status;
        const char* headerStart;
        std::string body;
        bool hasBody;
    } cases[] = {
        { "continue", { "HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello" }, 200,
          "HTTP/1.1 200 OK\r\n", "hello", true },
        { "chunked",
          { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "lo\r\n6;x=1\r\n world\r\n0\r\n\r\n" }, 200,
          "HTTP/1.1 200", "hello world", true },
        { "big chunk",
          { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9c40\r\n" + big + "\r\n3\r\nend\r\n0\r\n\r\n" }, 200,
          "HTTP/1.1 200", big + "end", true },
        { "blank-led length", { "HTTP/1.1 200 OK\r\nContent-Length:      5\r\n\r\nhelloEXTRA" }, 200, "HTTP/1.1 200",
          "hello", true },
        { "long length value",
          { "HTTP/1.1 200 OK\r\nContent-Length: " + std::string(81, ' ') + "5\r\n\r\nhello and", " the rest" }, 200,
          "HTTP/1.1 200", "hello and the rest", true },
        { "until close", { "HTTP/1.0 200 OK\r\n", "\r\nline one\r\nline two" }, 200, "HTTP/1.0 200", "line one\r\nline two",
          true },
        { "no body", { "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n" }, 204, "HTTP/1.1 204", "", false },
        { "redirect", { "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n" }, 302,
          "HTTP/1.1 302", "", false },
        { "nothing", {}, 0, "", "", false },
        { "head cut short", { "HTTP/1.1 200 OK\r\nContent-Le" }, 200, "HTTP/1.1 200", "", false },
    };
    for (const Case& c : cases) {
        ScriptedHttpPeer peer;
        peer.Serve(c.pieces);
        const Outcome o = Request(Local(peer));
        peer.Received();
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_EQ(o.headers.rfind(c.headerStart, 0), 0u) << c.name << ": " << o.headers;
        EXPECT_EQ(o.body, c.body) << c.name;
        EXPECT_EQ(o.hasBody, c.hasBody) << c.name;
    }
}

// The XML input sources read a URL through the program's client: a GET whose 200
// answer is the document; any other status, or no server, reads nothing.
TEST_F(HttpClientTest, TheXmlFetchReadsADocumentFromTheServerAndRefusesAnyOtherAnswer)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool fetched;
        const char* body;
    } cases[] = {
        { "document", { "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n<doc>fetch</doc>" }, true, "<doc>fetch</doc>" },
        { "chunked", { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n<a/\r\n1\r\n>\r\n0\r\n\r\n" }, true,
          "<a/>" },
        { "missing", { "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found" }, false, "" },
        { "moved", { "HTTP/1.1 301 Moved\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n" }, false, "" },
    };
    for (const Case& c : cases) {
        ScriptedHttpPeer peer;
        peer.Serve(c.pieces);
        std::string body;
        EXPECT_EQ(gXmlFetchServices.FetchUrl(Local(peer, "docs/a.xml"), body), c.fetched) << c.name;
        EXPECT_EQ(peer.Head().rfind("GET /docs/a.xml HTTP/1.", 0), 0u) << c.name << ": " << peer.Head();
        if (c.fetched) {
            EXPECT_EQ(body, c.body) << c.name;
        }
    }
    // A port where nothing listens.
    uint16_t closed = 0;
    {
        ScriptedHttpPeer gone;
        closed = gone.Port();
    }
    std::string body;
    EXPECT_FALSE(gXmlFetchServices.FetchUrl("http://127.0.0.1:" + std::to_string(closed) + "/a.xml", body));
}

TEST_F(HttpClientTest, SizesFromThePeerAreCheckedBeforeAnythingIsAllocated)
{
    TheProxySettings().bodyCap = 1000;
    struct Case {
        const char* name;
        std::string answer;
        int16_t result;
    } cases[] = {
        { "length above the cap", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'x'),
          kNetErrLengthMismatch },
        { "length that wraps", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551617\r\n\r\nx",
          kNetErrLengthMismatch },
        { "length of 4 GB plus 1", "HTTP/1.1 200 OK\r\nContent-Length: 4294967297\r\n\r\nx", kNetErrLengthMismatch },
        { "chunk size that overflows", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1FFFFFFFF\r\nx",
          kNetErrLengthMismatch },
        { "chunk size of 4 GB less 1", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\nx",
          kNetErrLengthMismatch },
        { "chunks adding up past the cap",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1F4\r\n" + std::string(500, 'a') + "\r\n1F5\r\n" +
              std::string(501, 'b') + "\r\n0\r\n\r\n",
          kNetErrLengthMismatch },
        { "until close past the cap", "HTTP/1.0 200 OK\r\n\r\n" + std::string(1500, 'z'), kNetErrLengthMismatch },
        { "at the cap", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'y'), 0 },
        { "length longer than what came", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", kNetErrConnectionLost },
    };
    for (const Case& c : cases) {
        ScriptedHttpPeer peer;
        peer.Serve({ c.answer });
        const Outcome o = Request(Local(peer));
        peer.Received();
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.hasBody, c.result == 0) << c.name;
    }
    // A head that never ends is cut at its own limit.
    ScriptedHttpPeer peer;
    std::string endless = "HTTP/1.1 200 OK\r\n";
    while (endless.size() <= size_t(kHttpMaxHeadBytes))
        endless += "X-Filler: " + std::string(1000, 'f') + "\r\n";
    peer.Serve({ endless });
    EXPECT_EQ(Request(Local(peer)).result, kNetErrLengthMismatch);
    peer.Received();
}

TEST_F(HttpClientTest, RequestLinesAndLengths)
{
    struct Case {
        const char* name;
        int16_t method;
        std::string body;
        const char* lineStart;
        bool hasLength;
    } cases[] = {
        { "get", kHttpGet, "", "GET /x HTTP/1.1\r\n", false },
        { "get ignores a body", kHttpGet, "abc", "GET /x HTTP/1.1\r\n", false },
        { "empty post", kHttpPost, "", "POST /x HTTP/1.1\r\n", false },
        { "post", kHttpPost, "<a>1</a>", "POST /x HTTP/1.1\r\n", true },
    };
    for (const Case& c : cases) {
        ScriptedHttpPeer peer;
        peer.Serve({ "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" });
        const Outcome o = Request(Local(peer), c.method, c.body);
        const std::string got = peer.Received();
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(got.rfind(c.lineStart, 0), 0u) << c.name << ": " << got;
        EXPECT_EQ(got.find("Content-Length:") != std::string::npos, c.hasLength) << c.name;
        if (c.hasLength) {
            EXPECT_NE(got.find("Content-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body), std::string::npos);
        }
        EXPECT_NE(got.find("User-Agent: 7Q built-in SOAP Client\r\n"), std::string::npos);
        EXPECT_NE(got.find("Connection: Close\r\n"), std::string::npos);
    }
    // A URL without path asks for "/".
    ScriptedHttpPeer peer;
    peer.Serve({ "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" });
    Request("127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_EQ(peer.Received().rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

TEST_F(HttpClientTest, ThroughAProxyTheLineIsAbsoluteExceptForTheLocalHost)
{
    ScriptedHttpPeer proxy;
    UseProxy(proxy.Port());
    proxy.Serve({ "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok" });
    const Outcome o = Request("http://127.0.0.2:81/x");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.body, "ok");
    EXPECT_EQ(proxy.Head().rfind("GET http://127.0.0.2:81/x HTTP/1.1\r\n", 0), 0u) << proxy.Head();

    // The local host goes straight to its server, whatever the proxy.
    ScriptedHttpPeer direct;
    direct.Serve({ "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" });
    HTTP local(Local(direct).c_str(), false, nullptr, false, false, true);
    EXPECT_TRUE(local.ProxyHost().empty());
    EXPECT_EQ(Run(local, kHttpGet, "").result, 0);
    EXPECT_EQ(direct.Head().rfind("GET /x HTTP/1.1\r\n", 0), 0u);

    // A bypassed host too.
    UseProxy(proxy.Port(), { "127.0.0.*" });
    HTTP bypassed("http://127.0.0.2:81/x", false, nullptr, false, false, true);
    EXPECT_TRUE(bypassed.ProxyHost().empty());
    TheProxySettings().useProxy = false;
    HTTP off("http://127.0.0.2:81/x", false, nullptr, false, false, true);
    EXPECT_TRUE(off.ProxyHost().empty());
}

TEST_F(HttpClientTest, ASecureRequestTunnelsThroughTheProxyAndNeverGoesOutInTheClear)
{
    for (const char* answer : { "HTTP/1.0 403 Forbidden\r\n\r\n", "HTTP/1.0 200 Connection established\r\n\r\n" }) {
        ScriptedHttpPeer proxy;
        UseProxy(proxy.Port());
        proxy.Serve({ answer });
        const Outcome o = Request("https://127.0.0.2/secret/path", kHttpPost, "<secret/>");
        // Refused, or accepted while this build has no TLS: nothing of the request left.
        EXPECT_NE(o.result, 0) << answer;
        EXPECT_EQ(proxy.Received(), "CONNECT 127.0.0.2:443 HTTP/1.0\r\nHost: 127.0.0.2:443\r\n\r\n") << answer;
    }
    // Straight to the server: not supported without TLS, and nothing is sent.
    TheProxySettings() = ProxySettings {};
    ScriptedHttpPeer server;
    const Outcome o = Request("https://127.0.0.1:" + std::to_string(server.Port()) + "/p", kHttpPost, "<secret/>");
    EXPECT_EQ(o.result, kNetErrBadHandle);
}

// Inside a language process the exchange waits by yielding; a server that never
// answers is given up after the request's time-out on the program's clock, and the
// exchange ends without status or body (nothing came before the empty line).
TEST_F(HttpClientTest, ASilentServerIsGivenUpWhileOtherProcessesRun)
{
    ScriptedHttpPeer peer;
    peer.Serve({}, true);
    bool done = false;
    Outcome outcome;
    int32_t otherRounds = 0;
    const std::string url = Local(peer);
    Spawn([&] {
        HTTP http(url.c_str(), false, nullptr, false, false, true);
        http.timeout = 5;
        outcome = Run(http, kHttpGet, "");
        done = true;
    });
    Spawn([&] {
        while (!done) {
            ++otherRounds;
            YieldProcess();
        }
    });
    EXPECT_EQ(HttpExchangesInProgress(), 1);
    ASSERT_TRUE(RunUntil([&] { return done; }, 3000, 60));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(outcome.hasBody);
    EXPECT_GT(otherRounds, 1);
    EXPECT_EQ(HttpExchangesInProgress(), 0);
    EXPECT_EQ(peer.Received().rfind("GET /x HTTP/1.1\r\n", 0), 0u);
}

TEST_F(HttpClientTest, ProgressAndFailuresToReachTheServer)
{
    ScriptedHttpPeer peer;
    peer.Serve({ "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" });
    std::vector<std::pair<int16_t, int32_t>> seen;
    HTTP http(Local(peer).c_str(), false, "text/xml", true, false, true);
    http.progressData = &seen;
    http.progress = [](void* data, int16_t kind, int32_t value) {
        static_cast<std::vector<std::pair<int16_t, int32_t>>*>(data)->push_back({ kind, value });
    };
    EXPECT_EQ(Run(http, kHttpPost, "body").result, 0);
    const std::string head = peer.Head();
    EXPECT_NE(head.find("Content-Type: text/xml\r\n"), std::string::npos);
    EXPECT_NE(head.find("Date: "), std::string::npos);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair<int16_t, int32_t> { 0, 16 }));
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<int16_t, int32_t> { 3, 101 }), seen.end());

    // Nobody listens: the connection fails; a port that is no port is not resolved.
    uint16_t closed = 0;
    {
        ScriptedHttpPeer gone;
        closed = gone.Port();
    }
    peer.Received();
    EXPECT_NE(Request("http://127.0.0.1:" + std::to_string(closed) + "/x").result, 0);
    EXPECT_EQ(Request("http://127.0.0.1:99999/x").result, kNetErrNotResolved);
    HTTP noChain("http://127.0.0.1/x", false, nullptr, false, false, true);
    EXPECT_EQ(noChain.SendRequest(kHttpGet), -1);
}

} // namespace

namespace {

uint16_t FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

bool Accepts(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// A file fetched from nginx on loopback comes back byte for byte.
TEST_F(HttpClientTest, AFileFromNginxByteForByte)
{
#ifndef SEVENQ_NGINX
    FAIL() << "nginx was not found: scripts/setup installs nginx-light";
#else
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "www";
    fs::create_directories(root);
    fs::create_directories(dir.path() / "tmp");
    std::string bytes(300000, '\0');
    uint32_t x = 12345;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 24);
    }
    {
        std::ofstream f(root / "data.bin", std::ios::binary);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    const uint16_t port = FreeLoopbackPort();
    const std::string d = dir.path().string();
    {
        std::ofstream conf(dir.path() / "nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
             << "error_log " << d << "/error.log;\nevents { worker_connections 16; }\n"
             << "http {\n access_log off;\n client_body_temp_path " << d << "/tmp;\n proxy_temp_path " << d
             << "/tmp;\n fastcgi_temp_path " << d << "/tmp;\n uwsgi_temp_path " << d << "/tmp;\n scgi_temp_path "
             << d << "/tmp;\n server {\n  listen 127.0.0.1:" << port << ";\n  root " << root.string()
             << ";\n }\n}\n";
    }
    nettest::OutsideProgram nginx({ SEVENQ_NGINX, "-e", d + "/error.log", "-p", d, "-c", d + "/nginx.conf" });
    ASSERT_TRUE(nginx.Started());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Accepts(port) && std::chrono::steady_clock::now() < limit)
        usleep(1000);
    ASSERT_TRUE(Accepts(port)) << "nginx did not start";

    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    const Outcome o = Request(base + "data.bin");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.status, 200);
    ASSERT_EQ(o.body.size(), bytes.size());
    EXPECT_TRUE(o.body == bytes);
    std::string server;
    EXPECT_TRUE(FindHeaderValue(o.headers, "Server", server));
    EXPECT_EQ(server.rfind("nginx", 0), 0u);

    const Outcome missing = Request(base + "none.bin");
    EXPECT_EQ(missing.result, 0);
    EXPECT_EQ(missing.status, 404);
    nginx.Stop(SIGQUIT);
#endif
}

} // namespace
