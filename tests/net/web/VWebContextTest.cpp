/*
 * Checks the request side of the web server: how request text becomes the method, path, query,
 * fields and connection state of the current context. Most tests hand a request to the fixture's
 * Parse and then read Context(), which is reused from one request to the next, so they also show
 * that old values are replaced. Settings, hooks and the task user's option are globals that a test
 * assigns before the call that reads them. The last test turns to processes and checks that each
 * of two has its own web record.
 */
#include "net/web/VWebContext.h"

#include "framework/core/VArrayValue.h"
#include "net/web/WebSettings.h"

#include "tests/net/web/ConnectionFixture.h"

namespace {

using namespace webtest;

using VWebContextTest = ConnectionFixture;

// Methods are numbered 1 for GET, 2 for POST, 3 for HEAD and 4 for others. The target is split at
// "?" before it is decoded, so %26 in a query becomes a plain "&" in the text. Decoded bytes are
// then converted to the system's text: the UTF-8 pair C3 A9 and the lone ANSI byte E9 both end as
// 8E.
TEST_F(VWebContextTest, RequestLines)
{
    // Only the first two members count in a failing row; the rest keep their defaults and are not
    // read. Case matters for the version but not for the method, so "get" passes and "http/1.1"
    // fails. A Content-Length has to be all digits and fit 32 bits, which 99999999999 does not.
    struct Case {
        const char* request;
        bool ok;
        int16_t method = 0;
        const char* path = "";
        const char* query = "";
        int16_t version = 0;
        // Kept apart from the query text because "/x?" has a query that is empty, while "/x" has
        // none.
        bool hasQuery = false;
    } cases[] = {
        { "GET /a%20b+c HTTP/1.0\r\n\r\n", true, 1, "/a b c", "", 256, false },
        { "get /x HTTP/1.1\r\n\r\n", true, 1, "/x", "", 272, false },
        { "POST /p HTTP/0.9\r\n\r\n", true, 2, "/p", "", 144, false },
        { "HEAD / HTTP/1.1\r\n\r\n", true, 3, "/", "", 272, false },
        { "BREW /pot HTTP/1.1\r\n\r\n", true, 4, "/pot", "", 272, false },
        { "GET /x?a=1%26b HTTP/1.1\r\n\r\n", true, 1, "/x", "a=1&b", 272, true },
        { "GET /x? HTTP/1.1\r\n\r\n", true, 1, "/x", "", 272, true },
        { "GET http://u:pw@example.test:8080/p?q=1 HTTP/1.1\r\n\r\n", true, 1, "/p", "q=1", 272, true },
        { "GET /caf%C3%A9 HTTP/1.1\r\n\r\n", true, 1, "/caf\x8E", "", 272, false },
        { "GET /caf%E9 HTTP/1.1\r\n\r\n", true, 1, "/caf\x8E", "", 272, false }, // no UTF-8: read as ANSI
        { "GET /100%zz HTTP/1.1\r\n\r\n", true, 1, "/100%zz", "", 272, false },
        { "GET / HTTP/1.1\n\n", true, 1, "/", "", 272, false },
        // failures (answered with 400)
        { "GET / http/1.1\r\n\r\n", false },
        { "GET /\r\n\r\n", false },
        { "GET / HTTP/1.1", false },
        { "GET / HTTP/2.0\r\n\r\n", false },
        { "GET / HTTP/1.1\r\nA: 1\r\n folded\r\n\r\n", false },
        { "GET / HTTP/1.1\r\nA: 1\r\nno colon here\r\n\r\n", false },
        { "GET / HTTP/1.1\r\nA: 1\r\n", false },
        { "GET / HTTP/1.1\nHost: a\n\n", false }, // a field line takes both line ends of LF LF
        { "GET http://example.test:80 HTTP/1.1\r\n\r\n", false },
        { "GET http://example.test HTTP/1.1\r\n\r\n", false },
        { "GET <x> HTTP/1.1\r\n\r\n", false },
        { "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", false },
        { "POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", false },
        { "POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Parse(c.request), c.ok);
        // A failure has to set the flag back to 0, as the context is the one an earlier row may
        // have parsed with success.
        EXPECT_EQ(Context().parsed, c.ok ? 1 : 0);
        if (!c.ok)
            continue;
        EXPECT_EQ(Context().method, c.method);
        EXPECT_EQ(Of(Context().path), c.path);
        EXPECT_EQ(Of(Context().query), c.query);
        EXPECT_EQ(Context().version, c.version);
        // The response header takes over the request's version, so the answer is written in the
        // version the client speaks.
        EXPECT_EQ(Context().responseHeader->GetVersion(), c.version);
        EXPECT_EQ(Context().hasQuery != 0, c.hasQuery);
    }
}

// The method word counts only when a blank or tab ends it: "GET " gives 1, but "GET" alone and
// "GETX /" give 4. An unknown word is still kept as text in the context.
TEST_F(VWebContextTest, TheRequestMethodOfAText)
{
    struct Case {
        const char* text;
        int16_t method;
    } cases[] = {
        { "GET /", 1 }, { "gEt /", 1 }, { "GET\t/", 1 }, { "GETX /", 4 }, { "GET", 4 }, { "GET ", 1 },
        { "POST /", 2 }, { "post /", 2 }, { "HEAD /", 3 }, { "PUT /", 4 }, { "POST", 4 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetRequestMethod(c.text, int32_t(std::strlen(c.text))), c.method) << c.text;
    ASSERT_TRUE(Parse("BREW /pot HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(Of(Context().methodText), "BREW");
}

TEST_F(VWebContextTest, ContextMarkersAreReadAndCutOutOfThePath)
{
    // Stands in for the lookup of running contexts: number 123 belongs to process 9, and others
    // give 0. It is assigned before the first Parse because the marker is resolved while the path
    // is read.
    TheWebContextHooks().ContextProcessOf = [](uint32_t number) { return number == 123 ? 9 : 0; };
    // A marker is "##", a number and an optional step. It is cut out together with the slash after
    // it, so "/a/##77.2/b" becomes "/a/b". The step is kept even where no process is found, as in
    // that row with process 0 and step 2, and it is 0 when left out. A click position of -1 means
    // there was none.
    struct Case {
        const char* target;
        const char* path;
        int32_t process, step;
        int16_t x, y;
    } cases[] = {
        { "/7QHome/##123.4", "/7QHome/", 9, 4, -1, -1 },
        { "/##123.4/page.html", "/page.html", 9, 4, -1, -1 },
        { "/a/##77.2/b", "/a/b", 0, 2, -1, -1 }, // no such context
        { "/a/##123", "/a/", 9, 0, -1, -1 },
        { "##123.4/x", "##123.4/x", 0, 0, -1, -1 }, // at the very start: no marker
        { "/plain", "/plain", 0, 0, -1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_TRUE(Parse(std::string("GET ") + c.target + " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(Of(Context().path), c.path);
        EXPECT_EQ(Context().contextProcess, c.process);
        EXPECT_EQ(Context().contextStep, c.step);
        EXPECT_EQ(Context().clickX, c.x);
        EXPECT_EQ(Context().clickY, c.y);
    }
    // Click positions of an image map (a "?" decoded into the path).
    std::string path = "/map##123.4/?12,34";
    ContextMarker marker;
    // Called directly, since in a request line a raw "?" would start the query and not reach the
    // path.
    ParseContextMarker(path, &marker);
    EXPECT_EQ(marker.contextProcess, 9);
    EXPECT_EQ(marker.clickX, 12);
    EXPECT_EQ(marker.clickY, 34);
}

// Names are compared as a whole and without case, so "Content" does not find Content-Length.
// Lookup by name gives the first of two equal fields; the second can be reached only by position.
TEST_F(VWebContextTest, HeaderFieldsAreFoundWithoutRegardToCaseAndTheFirstOfTwoWins)
{
    ASSERT_TRUE(Parse("POST /f HTTP/1.1\r\ncontent-length: 12\r\nCookie: a=1\r\nCookie: b=2\r\n"
                      "X-Trailing:  v  \r\nconnection: keep-alive\r\n\r\n"));
    EXPECT_EQ(Context().contentLength, 12);
    EXPECT_EQ(Context().GetHeaderCount(), 5);
    std::string value;
    ASSERT_TRUE(Context().GetHeader("Content-Length", value));
    EXPECT_EQ(value, "12");
    ASSERT_TRUE(Context().GetHeader("COOKIE", value));
    EXPECT_EQ(value, "a=1");
    std::string name;
    // Positions count from 1 in the order received, so 3 is the second Cookie of the five fields.
    // Both 0 and 6 lie outside and are refused.
    ASSERT_TRUE(Context().GetHeaderAt(3, name, value));
    EXPECT_EQ(name + "=" + value, "Cookie=b=2");
    EXPECT_FALSE(Context().GetHeaderAt(6, name, value));
    EXPECT_FALSE(Context().GetHeaderAt(0, name, value));
    ASSERT_TRUE(Context().GetHeader("x-trailing", value));
    EXPECT_EQ(value, "v  "); // leading blanks go, trailing ones stay
    EXPECT_FALSE(Context().GetHeader("Content", value));
    EXPECT_FALSE(Context().GetHeader("Cookie@", value));
    EXPECT_EQ(Context().keepAliveAsked, 1);
    EXPECT_EQ(Take(Context().GetHeaderHandle("Cookie")), "a=1");
    EXPECT_EQ(Context().GetHeaderHandle("Missing"), nullptr);
}

// Keeping the connection takes all of these at once: the client asks for it, the setting is on,
// the task user serves without contexts, no context was started, and the request count is below
// the maximum. An HTTP/1.0 client that asks is served the same way.
TEST_F(VWebContextTest, KeepAliveAndASecondRequestOnTheConnection)
{
    CurrentTaskUser()->webOption = 1; // serves without contexts
    TheWebSettings().keepAlive = 1;
    TheWebSettings().keepAliveMaxRequests = 3;
    ASSERT_TRUE(Parse("GET / HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n"));
    Context().responseHeader->SetStatus(404);
    Context().responseHeader->SetFieldText("X-Old", "1");
    EXPECT_EQ(Context().requestCount, 1);
    EXPECT_TRUE(Context().KeepConnectionAlive());

    ASSERT_TRUE(Parse("GET /2 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    EXPECT_EQ(Context().requestCount, 2);
    // A new request starts with a fresh response header. Without that, the 404 and X-Old of the
    // previous answer would go out with this one.
    EXPECT_EQ(Context().responseHeader->GetStatus(), 200);
    EXPECT_FALSE(Context().responseHeader->HasField("X-Old"));
    EXPECT_TRUE(Context().KeepConnectionAlive());

    ASSERT_TRUE(Parse("GET /3 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"));
    EXPECT_FALSE(Context().KeepConnectionAlive()); // the third of at most 3

    struct Case {
        const char* connection;
        bool withoutContexts, started, keepAliveOn, alive;
    } cases[] = {
        { "Keep-Alive", true, false, true, true },
        { "close", true, false, true, false },
        { "Keep-Alive", false, false, true, false },
        { "Keep-Alive", true, true, true, false },
        { "Keep-Alive", true, false, false, false },
    };
    for (const Case& c : cases) {
        // Parse raises the count by one, so it is put back to 0 to make each row a first request.
        // Otherwise the limit of 3 reached above would refuse the rows that should stay alive.
        Context().requestCount = 0;
        ASSERT_TRUE(Parse(std::string("GET / HTTP/1.1\r\nConnection: ") + c.connection + "\r\n\r\n"));
        CurrentTaskUser()->webOption = c.withoutContexts;
        m_web->contextStarted = c.started;
        TheWebSettings().keepAlive = c.keepAliveOn;
        EXPECT_EQ(Context().KeepConnectionAlive(), c.alive) << c.connection << c.withoutContexts << c.started;
    }
}

// The URL and the form data are given decoded, the request text as it was received: "q=a+b" there,
// "q=a b" in the others. Form data is the query for the GET and the body for the POST, and the
// body is also appended to the request text.
TEST_F(VWebContextTest, TheFullURLTheRequestTextAndTheFormData)
{
    ASSERT_TRUE(Parse("GET /s?q=a+b HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(Of(Context().GetFullURL()), "/s?q=a b");
    EXPECT_EQ(Of(Context().GetFormData()), "q=a b");
    EXPECT_EQ(Of(Context().GetRequestText()), "GET /s?q=a+b HTTP/1.1\r\nHost: x\r\n\r\n");

    ASSERT_TRUE(Parse("POST /f HTTP/1.1\r\nContent-Length: 3\r\n\r\n"));
    // Parse reads the head only, so the body is put in by hand. The context holds the handle from
    // here on, and the test does not dispose of it.
    Context().body = HandleOf("a=1");
    EXPECT_EQ(Of(Context().GetFormData()), "a=1");
    EXPECT_EQ(Of(Context().GetRequestText()), "POST /f HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1");
    EXPECT_EQ(Of(Context().GetFullURL()), "/f");
    EXPECT_EQ(Context().GetPageOverride(), nullptr);
}

// The parts are spans, a start and a length into the target, so they mean something only together
// with that text. Here the host starts at 15 with length 9 and the port at 25 with length 2; the
// separators belong to no part.
TEST_F(VWebContextTest, SplittingATarget)
{
    const std::string target = "https://ann:pw@host.test:81/p/q?x=1";
    RequestTargetParts parts;
    ASSERT_TRUE(SplitRequestTarget(reinterpret_cast<const uint8_t*>(target.data()), int32_t(target.size()), &parts));
    auto part = [&](RequestTargetParts::Span s) { return target.substr(size_t(s.start), size_t(s.length)); };
    EXPECT_EQ(part(parts.scheme), "https");
    EXPECT_EQ(part(parts.user), "ann");
    EXPECT_EQ(part(parts.password), "pw");
    EXPECT_EQ(part(parts.host), "host.test");
    EXPECT_EQ(part(parts.port), "81");
    EXPECT_EQ(part(parts.path), "/p/q");
    EXPECT_EQ(part(parts.query), "x=1");
    EXPECT_TRUE(parts.hasQuery);

    uint8_t bytes[] = "a+b%41%4a%2";
    // Decoding writes over the input, which works because the result is not longer than the
    // source. The 11 bytes shrink to 7: "+" becomes a blank, %41 and %4a become "A" and "J", and
    // the incomplete "%2" stays as it is. The returned length marks where the result ends.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(PercentDecodeInPlace(bytes, 11))), "a bAJ%2");
}

TEST_F(VWebContextTest, EachProcessSeesItsOwnRecordAndTheSlotFreesItWhenTheProcessEnds)
{
    // The test's own record belongs to the main fiber; a process has none until it
    // makes one, and its own lives on across its yields.
    static WebProcess* seenInProcess = nullptr;
    static bool sawNoneFirst = false;
    static bool sameAfterYield = false;
    seenInProcess = nullptr;
    auto body = [] {
        sawNoneFirst = CurrentWebProcess() == nullptr;
        seenInProcess = AttachWebProcess(11, 1);
        YieldProcess();
        sameAfterYield = CurrentWebProcess() == seenInProcess && CurrentWebContext() == seenInProcess->context;
        // The process must not end by itself, or its record would be gone before the main fiber
        // has looked at it. It yields on every turn, so the main fiber keeps running.
        for (;;)
            YieldProcess();
    };
    static std::function<void()> pending;
    pending = body;
    // The entry function has no captures, so it reaches the body through the static pending, which
    // stays in place while the process runs.
    const int16_t n = NewProcess([] { pending(); }, 1, 0, true);
    ASSERT_GT(n, 0);
    // The body needs at least two turns: one up to its first yield, and one more to compare its
    // record after it.
    Rounds(3);
    EXPECT_TRUE(sawNoneFirst);
    EXPECT_TRUE(sameAfterYield);
    ASSERT_NE(seenInProcess, nullptr);
    EXPECT_EQ(CurrentWebProcess(), m_web); // the main fiber's is untouched
    EXPECT_EQ(seenInProcess->owner, n);
    // Killing the process frees its record (ASan reports a leak otherwise).
    KillProcessEntry(n);
    Rounds(3);
    EXPECT_EQ(CurrentWebProcess(), m_web);
}

} // namespace
