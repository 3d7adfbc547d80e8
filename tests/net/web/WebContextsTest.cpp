// Web contexts in a fake connection process: their numbers, their own variables, the
// closing command and the time-out, on a clock the test moves.
#include "net/web/WebContexts.h"
#include "net/web/WebTextConversions.h"

#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "net/web/WebMethods.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebResponses.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "net/services/WebHandlerServices.h"
#include "plugins/gateway/PluginWebHooks.h"
#include "toolbox/Memory.h"

#include "tests/net/web/ConnectionFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Nothing sets this back between tests, so a test may rely only on differences of time, never on
// the value it starts from.
uint32_t gNow = 1000;

class WebContextsTest : public webtest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        // A fatal failure inside the base SetUp returns only from that function, so it has to be
        // asked for here before anything is built on top.
        if (HasFatalFailure())
            return;
        CurrentLanguageProcess() = LanguageProcessState {};
        InstallWebContexts();
        // The function reads the global at each call, so a test moves time just by adding to gNow.
        WebContextClock() = [] { return gNow; };
        // With passwords off, Start needs no login in its request; ARefusedLoginStartsNoContext
        // turns them on to see the other case.
        TheWebSettings().webPasswords = 0;
        TheWebSettings().contextTimeout = 18000;
    }
    void TearDown() override
    {
        // The contexts go first, while the language state and the connection they were started
        // from are still in place.
        ReleaseWebContexts();
        WebContextClock() = [] { return uint32_t(0); };
        // The reset below only overwrites the pointer, so a table the test's own variables brought
        // about must be released before it.
        if (V7QVariables* t = CurrentLanguageProcess().processTable)
            t->Release();
        CurrentLanguageProcess() = LanguageProcessState {};
        ConnectionFixture::TearDown();
    }

    // Parses a fresh request and starts a context from it. The result is the process index of the
    // context, or 0 when the login is refused; callers that need a context assert that it is
    // positive.
    int32_t Start(const std::string& path = "/page.html")
    {
        EXPECT_TRUE(Parse("GET " + path + " HTTP/1.0\r\n\r\n"));
        return StartWebContext();
    }

    // Turns a process index into the number that URLs carry, by asking for the marker text and
    // keeping what stands before the dot: "41.0" gives 41. An empty marker gives 0.
    int32_t NumberOf(int32_t index)
    {
        m_web->servedContext = index;
        const std::string marker = ContextMarkerText();
        // Left at 0 for the caller, so a test that wants a served context must set it after
        // calling this.
        m_web->servedContext = 0;
        return marker.empty() ? 0 : std::stoi(marker.substr(0, marker.find('.')));
    }

    // Anything but a text reads as an empty string, so a variable that was never set and one
    // holding an empty text look the same here.
    static std::string Read(const char* name)
    {
        LanguageValueRecord v;
        GetVariable(kScopeProcess, PString(name), v, 0);
        return v.type == kLvText && v.TextHandle() ? std::string(*v.TextHandle(), size_t(v.TextCount()))
                                                   : std::string();
    }
};

TEST_F(WebContextsTest, EachBrowserHasItsNumberAndItsOwnVariables)
{
    // Zero and negative numbers come back unchanged instead of being looked up as context numbers.
    EXPECT_EQ(FindContextProcess(0), 0);
    EXPECT_EQ(FindContextProcess(-2), -2);
    const int32_t a = Start(), b = Start();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    // A context has two identities: the process index that Start returns and the number in its
    // marker. FindContextProcess leads from the second to the first.
    const int32_t na = NumberOf(a), nb = NumberOf(b);
    EXPECT_GT(na, 0);
    EXPECT_GT(nb, 0);
    EXPECT_NE(na, nb);
    EXPECT_EQ(FindContextProcess(na), a);
    EXPECT_EQ(FindContextProcess(nb), b);
    EXPECT_EQ(TheWebContextHooks().ContextProcessOf(uint32_t(na)), a);

    SetVariable(kScopeProcess, MakeText("own", 3), PString("v"), 0);
    // The same variable name gets a different value inside a. The next three checks show that b
    // does not see it, that the caller's own value is back afterwards, and that a still holds its
    // value on a later visit.
    ASSERT_TRUE(RunInsideWebContext(a, [] { SetVariable(kScopeProcess, MakeText("of a", 4), PString("v"), 0); }));
    ASSERT_TRUE(RunInsideWebContext(b, [] { EXPECT_EQ(Read("v"), ""); }));
    EXPECT_EQ(Read("v"), "own");
    ASSERT_TRUE(RunInsideWebContext(a, [] { EXPECT_EQ(Read("v"), "of a"); }));
    // Both indexes are positive, so a + b + 1 is larger than either and belongs to no context of
    // this test; the call must return false.
    EXPECT_FALSE(RunInsideWebContext(a + b + 1, [] {}));
    EXPECT_EQ(LiveWebContextCount(), 2);
}

TEST_F(WebContextsTest, TheTimeOutEndsAContextLeftAlone)
{
    const int32_t a = Start();
    const int32_t na = NumberOf(a);
    // 17000 is still below the time-out of 18000.
    gNow += 17000;
    EXPECT_EQ(FindContextProcess(na), a);
    // Used again: its time-out starts again.
    ASSERT_TRUE(RunInsideWebContext(a, [] {}));
    // 34000 have now passed since the start but only 17000 since the last use, so the context
    // lives only if that use restarted the count.
    gNow += 17000;
    EXPECT_EQ(FindContextProcess(na), a);
    // 17000 + 1001 = 18001, one past the time-out. The lookup just before did not count as a use,
    // or only 1001 would have passed.
    gNow += 1001;
    EXPECT_EQ(FindContextProcess(na), 0);
    // The context is really gone and not just hidden from the lookup.
    EXPECT_EQ(LiveWebContextCount(), 0);
    // No time-out: kept.
    TheWebSettings().contextTimeout = kWebNoTimeout;
    const int32_t b = Start();
    // About a thousand million units, far past any earlier limit in this test. The clock keeps
    // this jump for the tests that follow.
    gNow += 0x40000000;
    EXPECT_EQ(FindContextProcess(NumberOf(b)), b);
}

TEST_F(WebContextsTest, SevenQProcessEndsTheContextWithThePageThatClosesTheWindow)
{
    const int32_t a = Start();
    // The number is taken while the context lives, because the last check needs it after the
    // context has ended.
    const int32_t na = NumberOf(a);
    ASSERT_TRUE(Parse("GET /7QProcess/##" + std::to_string(na) + ".0 HTTP/1.0\r\n\r\n"));
    // Parsing alone already resolves the marker in the URL to the process index.
    EXPECT_EQ(Context().contextProcess, a);
    // The dispatcher works on servedContext, which the test sets by hand in place of the step that
    // enters a context.
    m_web->servedContext = a;
    webtest::Capture() = webtest::CaptureTransport {};
    EXPECT_EQ(DispatchContextGet(), 0);
    EXPECT_NE(webtest::Capture().sent.find("Pragma: no-cache"), std::string::npos);
    EXPECT_NE(webtest::Capture().sent.find("<HTML>\r\n<BODY onload=\"window.close();\">\r\n</BODY>\r\n</HTML>"),
              std::string::npos)
        << webtest::Capture().sent;
    m_web->servedContext = 0;
    EXPECT_EQ(FindContextProcess(na), 0);
}

TEST_F(WebContextsTest, BoundToItsClientAContextAnswersNoOtherAddress)
{
    const int32_t a = Start();
    WebURLClass named;
    // A request that names context a, reused below while only the client address and the setting
    // change.
    named.servedContext = a;
    named.withoutContext = 0;
    m_web->clientAddress = 0x7F000002;
    EXPECT_EQ(EnterWebContext(named), a) << "not bound: any address";
    TheWebSettings().contextBoundToClient = 1;
    // With binding on, the stranger is not turned away: it gets a new context of its own.
    const int32_t other = EnterWebContext(named);
    EXPECT_GT(other, 0);
    EXPECT_NE(other, a);
    m_web->clientAddress = 0x7F000001;
    // The attempt from the other address left the context intact for its own client.
    EXPECT_EQ(EnterWebContext(named), a);
    // Put back by hand, since the SetUp of WebContextsTest does not touch this setting.
    TheWebSettings().contextBoundToClient = 0;
}

TEST(UniqueIDTest, PositiveAndOneMoreEachTime)
{
    const int32_t first = NextUniqueID();
    EXPECT_GT(first, 0);
    EXPECT_EQ(NextUniqueID(), first + 1);
    // The pairs fit one rule: add 1, turn a negative result positive, and give 1 where that yields
    // no positive number. So -10 becomes -9 and then 9, -1 becomes 0 and then 1, INT32_MAX wraps
    // to INT32_MIN, which has no positive counterpart, and gives 1, while INT32_MIN becomes
    // -2147483647 and then INT32_MAX.
    struct Case {
        int32_t counter;
        int32_t next;
    } cases[] = { { 41, 42 }, { -1, 1 }, { -10, 9 }, { INT32_MAX, 1 }, { INT32_MIN, INT32_MAX } };
    for (const Case& c : cases) {
        SetUniqueIDCounter(c.counter);
        EXPECT_EQ(NextUniqueID(), c.next) << c.counter;
    }
}

TEST_F(WebContextsTest, ARefusedLoginStartsNoContext)
{
    TheWebSettings().webPasswords = 1;
    TheWebSettings().ownPasswords = 0;
    // Compared as a difference, because the server's count may already hold starts from other
    // tests.
    const uint32_t started = TheWebServer().contextsStarted;
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(m_web->refusal, 1);
    // The count rises although the login was refused, so it counts attempts and not living
    // contexts.
    EXPECT_EQ(TheWebServer().contextsStarted, started + 1);
    EXPECT_EQ(LiveWebContextCount(), 0);
}

TEST(ContextCommandTest, EachCommandGivesItsKindAndArgument)
{
    // Command words match whole segments in any case of letters. Numbers that cannot be read give
    // 0 and too large ones stop at 2147483647. A marker, written "##" or "%23%23", is cut off with
    // the slash before it, so "/7QTab/2/more?x=1/##5.1" leaves the text "2/more?x=1".
    struct Case {
        const char* url;
        bool matched;
        int16_t kind;
        int32_t argument;
        // The second number of a pair: "4-7" gives 4 and 7, the point "?12,34" gives 12 and 34,
        // and a pair with one number leaves 0 here.
        int32_t second;
        const char* text;
        // The two flags mark commands whose kind stays 0 at this stage; dispatch later hands them
        // to the form as a list page or a form page.
        bool display;
        bool layout;
    } cases[] = {
        { "/7Qdisprec/12", true, kContextShowRecord, 12, 0, "", false, false },
        { "/7QDISPREC/3/%23%2341.0", true, kContextShowRecord, 3, 0, "", false, false },
        { "/7Qdisprec/x", true, kContextShowRecord, 0, 0, "", false, false },
        { "/7Qdisprec/99999999999", true, kContextShowRecord, 2147483647, 0, "", false, false },
        { "/7QTab/2/more?x=1/##5.1", true, kContextTab, 0, 0, "2/more?x=1", false, false },
        { "/7QTab", true, kContextTab, 0, 0, "", false, false },
        { "/7QRefresh/##5.1", true, kContextRefresh, 0, 0, "7QRefresh", false, false },
        { "/7QResync/%23%235.1", true, kContextResync, 0, 0, "", false, false },
        { "/7QDisplaySel/3", true, 0, 3, 0, "", true, false },
        { "/7Qlayout/4-7", true, 0, 4, 7, "", false, true },
        { "/7Qlayout/4", true, 0, 4, 0, "", false, true },
        // A click on an area's picture: the browser adds the point after "?".
        { "/7Qmap/7QVar.aMap/1234/%23%2341.0/?12,34", true, kContextAreaClick, 12, 34, "7QVar.aMap", false, false },
        { "/7Qmap/7QVar.aMap/1234/%23%2341.0/", true, kContextAreaClick, 0, 0, "7QVar.aMap", false, false },
        { "/7QMAP/7QVar-b/1/?5", true, kContextAreaClick, 5, 0, "7QVar-b", false, false },
        // Other words, and words that only start alike.
        { "/7QdisprecX/1", false, 0, 0, 0, "", false, false },
        { "/7QMethod/A", false, 0, 0, 0, "", false, false },
        { "/page.html", false, 0, 0, 0, "", false, false },
    };
    for (const Case& c : cases) {
        const ContextCommand got = ParseContextCommand(c.url);
        EXPECT_EQ(got.matched, c.matched) << c.url;
        EXPECT_EQ(got.request.kind, c.kind) << c.url;
        EXPECT_EQ(got.request.argument, c.argument) << c.url;
        EXPECT_EQ(got.request.second, c.second) << c.url;
        EXPECT_EQ(got.request.text, c.text) << c.url;
        EXPECT_EQ(got.display, c.display) << c.url;
        EXPECT_EQ(got.layout, c.layout) << c.url;
    }
}

// A form the test shows in one context: it records what is handed to it and what the
// slot said meanwhile, and answers a page naming the kind.
struct ShownForm {
    // Process index of the context that counts as showing a form. 0 means none does, as a started
    // context has a positive index.
    int32_t index = 0;
    std::vector<ContextRequest> served;
    // The kind found in the context's slot during each call, or -1 when there was no slot.
    std::vector<int16_t> slotKinds;
    std::vector<std::string> bodies; // the request body each saw
};
// The hooks installed below capture nothing, so they and the tests meet in this one record.
ShownForm& Shown()
{
    static ShownForm shown;
    return shown;
}

class ContextFormTest : public WebContextsTest {
protected:
    void SetUp() override
    {
        WebContextsTest::SetUp();
        if (HasFatalFailure())
            return;
        // The record outlives each test, so it has to be emptied before the hooks can write to it
        // again.
        Shown() = ShownForm {};
        TheWebContextFormHooks().ShowsForm = [](int32_t index) { return index == Shown().index; };
        TheWebContextFormHooks().Serve = [](int32_t index, const ContextRequest& request) {
            Shown().served.push_back(request);
            // Copied during the call, which proves that the body had been read completely before
            // the form was asked.
            Shown().bodies.push_back(HandleBytes(CurrentWebContext()->body));
            // The slot must be looked at from inside the call: once the request is served its kind
            // is 0 again.
            const ContextRequest* slot = ContextRequestOf(index);
            Shown().slotKinds.push_back(slot ? slot->kind : int16_t(-1));
            WebProcess* web = CurrentWebProcess();
            const std::string body = "form kind " + std::to_string(request.kind);
            const std::string out = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
            SendRaw(out.data(), int32_t(out.size()));
            // The bytes above are a whole response with its own head, so the request is marked as
            // answered.
            web->responseSent = 1;
            return int32_t(0);
        };
    }

    // One request of the browser of context `index`; what was sent.
    std::string Get(int32_t index, const std::string& path)
    {
        EXPECT_TRUE(Parse("GET " + path + " HTTP/1.0\r\n\r\n"));
        // Set by hand, so a path without a marker still reaches this context.
        m_web->servedContext = index;
        // One WebProcess serves every request of the test, and the form hook left this at 1 the
        // time before.
        m_web->responseSent = 0;
        webtest::Capture() = webtest::CaptureTransport {};
        // The result is 0 even where a 404 goes out, as for a picture the context does not have,
        // because the context has then answered by itself.
        EXPECT_EQ(DispatchContextGet(), 0) << path;
        m_web->servedContext = 0;
        return webtest::Capture().sent;
    }
    // The same with a body, which arrives in two pieces after the head.
    std::string Post(int32_t index, const std::string& path, const std::string& body)
    {
        EXPECT_TRUE(Parse("POST " + path + " HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n"));
        m_web->servedContext = index;
        m_web->responseSent = 0;
        webtest::Capture() = webtest::CaptureTransport {};
        // The 29 bytes of the form body used below are cut after 14, into "7QField-1-1=5&" and
        // "7QVar.accept=OK", so reading must go on until Content-Length is reached.
        webtest::Capture().incoming = { body.substr(0, body.size() / 2), body.substr(body.size() / 2) };
        EXPECT_EQ(DispatchContextPost(), 0) << path;
        m_web->servedContext = 0;
        return webtest::Capture().sent;
    }
};

TEST_F(ContextFormTest, APostedBodyIsReadAndHandedToTheShownFormWithItsKind)
{
    const int32_t a = Start();
    Shown().index = a;
    const std::string marker = "/##" + std::to_string(NumberOf(a)) + ".0";
    const std::string body = "7QField-1-1=5&7QVar.accept=OK";
    struct Case {
        std::string path;
        int16_t kind;
        // Posted values travel as the request's text, while for a method the text is the rest of
        // the URL. In both cases the body also stays readable in the web context.
        std::string text;
    } cases[] = {
        { "/7Qdataentry/1/0" + marker, kContextPostValues, body },
        { "/7QMethod/Calc" + marker, kContextPostAndRun, "Calc/" },
    };
    for (const Case& c : cases) {
        Shown().served.clear();
        Shown().bodies.clear();
        const std::string sent = Post(a, c.path, body);
        // Fatal, because the checks below index the first element.
        ASSERT_EQ(Shown().served.size(), 1u) << c.path;
        EXPECT_EQ(Shown().served[0].kind, c.kind) << c.path;
        EXPECT_EQ(Shown().served[0].text, c.text) << c.path;
        EXPECT_EQ(Shown().bodies[0], body) << c.path;
        EXPECT_NE(sent.find("form kind " + std::to_string(c.kind)), std::string::npos) << c.path << ": " << sent;
    }
}

TEST_F(ContextFormTest, TheCommandsOfAContextAreHandedToTheFormItShowsOneAtATime)
{
    const int32_t a = Start();
    Shown().index = a;
    const std::string marker = "/##" + std::to_string(NumberOf(a)) + ".0";
    struct Case {
        std::string path;
        int16_t kind;
        // Only the record command carries its number along. The page numbers of "7Qlayout/1-2" and
        // "7QDisplaySel/2" are used up by the dispatch, so those requests arrive with 0.
        int32_t argument;
        std::string text;
    } cases[] = {
        { "/7Qdisprec/4" + marker, kContextShowRecord, 4, "" },
        { "/7QTab/page2" + marker, kContextTab, 0, "page2" },
        { "/7QRefresh" + marker, kContextRefresh, 0, "7QRefresh" },
        { "/7Qresync" + marker, kContextResync, 0, "" },
        { "/7Qlayout/1-2" + marker, kContextFormPage, 0, "" },
        { "/7QHome" + marker, kContextFormPage, 0, "" },
        { "/7QDisplaySel/2" + marker, kContextListPage, 0, "" },
        // A method is run by the form, with the rest of its URL (the marker's "/" kept).
        { "/7QMethod/Calc/a/b" + marker, kContextRunMethod, 0, "Calc/a/b/" },
        { "/7QMethnc/Calc" + marker, kContextRunOnly, 0, "Calc/" },
        // Still showing a form: the context lives on and shows it again.
        { "/7QProcess" + marker, kContextFormPage, 0, "" },
    };
    for (const Case& c : cases) {
        Shown().served.clear();
        Shown().slotKinds.clear();
        const std::string sent = Get(a, c.path);
        ASSERT_EQ(Shown().served.size(), 1u) << c.path;
        EXPECT_EQ(Shown().served[0].kind, c.kind) << c.path;
        EXPECT_EQ(Shown().served[0].argument, c.argument) << c.path;
        EXPECT_EQ(Shown().served[0].text, c.text) << c.path;
        // Busy with it while it is served, idle after.
        EXPECT_EQ(Shown().slotKinds[0], c.kind) << c.path;
        EXPECT_EQ(ContextRequestOf(a)->kind, 0) << c.path;
        EXPECT_NE(sent.find("form kind " + std::to_string(c.kind)), std::string::npos) << c.path << ": " << sent;
    }
    // The last command was "7QProcess", which would have ended a context without a form.
    EXPECT_EQ(FindContextProcess(NumberOf(a)), a);
}

TEST_F(ContextFormTest, DisplaySelTurnsThePagesOfTheShownSelection)
{
    const int32_t a = Start();
    Shown().index = a;
    SetShownPageSize(a, 10);
    // The first record is (page - 1) * 10, so page 3 starts at 20. Page 0 and an unreadable page
    // give 0, and page 300000000 would give 2999999990, which is held at 2147483647.
    struct Case {
        const char* segment;
        int32_t first;
    } cases[] = { { "3", 20 }, { "1", 0 }, { "0", 0 }, { "x", 0 }, { "300000000", 2147483647 } };
    for (const Case& c : cases) {
        Get(a, std::string("/7QDisplaySel/") + c.segment);
        EXPECT_EQ(FirstShownRecord(a), c.first) << c.segment;
    }
    // A page size of 0 shows every row on one page: each page number names the first.
    SetShownPageSize(a, 0);
    Get(a, "/7QDisplaySel/2");
    // The case before left 2147483647 here, so the 0 comes from this request.
    EXPECT_EQ(FirstShownRecord(a), 0);
    EXPECT_EQ(ShownPageLinks(a), 20) << "until a method sets them";
}

TEST_F(ContextFormTest, AContextShowingNoFormHandsNothingOver)
{
    const int32_t a = Start(), b = Start();
    // The form is shown in b, so every command sent to a must find nobody to take it.
    Shown().index = b;
    for (const char* path : { "/7Qdisprec/1", "/7QTab/x", "/7QRefresh", "/7Qresync", "/7QDisplaySel/2" }) {
        Get(a, path);
        EXPECT_TRUE(Shown().served.empty()) << path;
    }
    ContextRequest request;
    request.kind = kContextShowRecord;
    // The same -43 answers a living context without a form and an index that belongs to no
    // context.
    EXPECT_EQ(PostContextRequest(a, request), -43);
    EXPECT_EQ(PostContextRequest(999, request), -43);
    EXPECT_TRUE(Shown().served.empty());
    // Without a form a "7QProcess" still ends it.
    const int32_t nb = NumberOf(b);
    Shown().index = 0;
    const std::string sent = Get(b, "/7QProcess");
    EXPECT_NE(sent.find("window.close()"), std::string::npos) << sent;
    EXPECT_EQ(FindContextProcess(nb), 0);
}

// A picture URL in a context is served by the context; one it has no picture for is
// not found.
TEST_F(ContextFormTest, APictureOfTheShownFormIsServedInItsContext)
{
    const int32_t a = Start();
    Shown().index = a;
    // The replacement refers to a local vector and must not outlive this test, hence the saved
    // handler put back at the end.
    const auto saved = gWebHandlerServices.ContextPicture;
    std::vector<std::string> asked;
    gWebHandlerServices.ContextPicture = [&asked](const std::string& word, const std::string&, int32_t number) {
        asked.push_back(word + " " + std::to_string(number));
        WebContextPicture p;
        // Other numbers return the record without a picture, which the context answers with a 404.
        if (number == 3) {
            p.picture = HandleOfBytes("GIF89a-bytes");
            p.kind = kWebPictureGif;
        }
        return p;
    };
    const std::string marker = "/%23%23" + std::to_string(NumberOf(a)) + ".3";
    const std::string sent = Get(a, "/7Qimg/7Qlayout/3" + marker);
    EXPECT_NE(sent.find("image/gif"), std::string::npos) << sent;
    EXPECT_NE(sent.find("GIF89a-bytes"), std::string::npos) << sent;
    const std::string missing = Get(a, "/7Qimg/7Qlayout/4" + marker);
    EXPECT_NE(missing.find("404"), std::string::npos) << missing;
    // Each request asks once, with the word and the number taken out of the URL.
    EXPECT_EQ(asked, (std::vector<std::string> { "7Qlayout 3", "7Qlayout 4" }));
    gWebHandlerServices.ContextPicture = saved;
}

TEST_F(WebContextsTest, AChartGivesAPictureReferenceOnlyWhenItHasAPicture)
{
    const auto saved = gWebHandlerServices.ChartPicture;
    std::vector<int32_t> asked;
    // Only chart 5 has a picture; its four bytes do not matter, only that the handle is not null.
    gWebHandlerServices.ChartPicture = [&asked](int32_t chart) -> Handle {
        asked.push_back(chart);
        return chart == 5 ? TbHandleNew(4) : nullptr;
    };
    SetUniqueIDCounter(100);
    EXPECT_EQ(ChartPictureID(5), 101);
    // Chart 6 yields 0 and uses up no number, which is why the next reference is 102 and not 103.
    EXPECT_EQ(ChartPictureID(6), 0);
    EXPECT_EQ(ChartPictureID(5), 102) << "a number of its own each time";
    // The chart is asked again each time, also for the one that already got a reference.
    EXPECT_EQ(asked, (std::vector<int32_t> { 5, 6, 5 }));
    gWebHandlerServices.ChartPicture = saved;
}

// A request filter that sees the request inside its context and may replace it.
struct FilterSeen {
    std::string text;
    V7QVariables* table = nullptr;
    int calls = 0;
    int freed = 0;
    // Null makes the filter return no new text, which leaves the request as it is.
    const char* answer = nullptr;
};
FilterSeen& Seen()
{
    static FilterSeen seen;
    return seen;
}

TEST_F(WebContextsTest, TheRequestFilterSeesTheRequestInItsContextAndMayReplaceIt)
{
    const int32_t a = Start();
    V7QVariables* inside = nullptr;
    // Notes which variable table is current inside the context, to compare with the one the filter
    // sees.
    ASSERT_TRUE(RunInsideWebContext(a, [&inside] { inside = CurrentLanguageProcess().processTable; }));
    Seen() = FilterSeen {};
    gPluginWebHooks.requestFilter = [](const void* bytes, int32_t length, intptr_t companion) -> char* {
        ++Seen().calls;
        Seen().text.assign(static_cast<const char*>(bytes), size_t(length));
        Seen().table = CurrentLanguageProcess().processTable;
        EXPECT_EQ(companion, 77);
        // Allocated with strdup because requestFree below gives it back with free.
        return Seen().answer ? strdup(Seen().answer) : nullptr;
    };
    gPluginWebHooks.requestCompanion = 77;
    gPluginWebHooks.requestFree = [](char* text) {
        ++Seen().freed;
        free(text);
    };
    const std::string request = "GET /x HTTP/1.0\r\n\r\n";
    // No context addressed: the filter is not called.
    SetRequest(request);
    m_web->servedContext = 0;
    RunWebRequestFilter();
    EXPECT_EQ(Seen().calls, 0);
    // Addressed: it sees the request in the context; no new text leaves it.
    m_web->servedContext = a;
    RunWebRequestFilter();
    EXPECT_EQ(Seen().calls, 1);
    EXPECT_EQ(Seen().text, request);
    EXPECT_EQ(Seen().table, inside);
    EXPECT_EQ(Request(), request);
    // A null answer is not passed to the free function.
    EXPECT_EQ(Seen().freed, 0);
    // A new text replaces it and is given back.
    Seen().answer = "GET /y HTTP/1.0\r\n\r\n";
    RunWebRequestFilter();
    // The filter's text has already been given back here, so the request must hold bytes of its
    // own.
    EXPECT_EQ(Request(), Seen().answer);
    EXPECT_EQ(Seen().freed, 1);
    m_web->servedContext = 0;
    // The hooks are global and would otherwise run for the requests of later tests.
    gPluginWebHooks.requestFilter = nullptr;
    gPluginWebHooks.requestFree = nullptr;
}

// Two connection processes after one context: the first holds it until told, the
// second waits meanwhile, and either gets it after or gives up at the wait's end.
struct Holders {
    int32_t index = 0;
    bool release = false;
    std::vector<std::string> order;
};
// The process functions take no arguments, so they and the test share this record.
Holders& H()
{
    static Holders holders;
    return holders;
}

void FirstHolder()
{
    RunInsideWebContext(H().index, [] {
        H().order.push_back("first in");
        // Each turn yields, so that the test and the second process can run while the context
        // stays taken.
        while (!H().release)
            YieldProcess();
        H().order.push_back("first out");
    });
}

void SecondHolder()
{
    // This call does not return while the context is busy. It gives true after running the
    // function, or false without running it when the wait runs out.
    const bool taken = RunInsideWebContext(H().index, [] { H().order.push_back("second in"); });
    H().order.push_back(taken ? "second done" : "second gave up");
}

TEST_F(WebContextsTest, ARequestForABusyContextWaitsUntilTheFirstIsAnswered)
{
    // Each process's language state is its own and goes with it.
    StartLanguageRuntime();
    for (const bool answered : { true, false }) {
        // Safe to overwrite only because both processes of the round before have ended, which the
        // last check of the loop confirms.
        H() = Holders {};
        H().index = Start();
        ASSERT_GT(H().index, 0);
        ASSERT_GT(NewProcess(FirstHolder, 1, 0, false), 0);
        Rounds(3);
        ASSERT_EQ(H().order, (std::vector<std::string> { "first in" }));
        ASSERT_GT(NewProcess(SecondHolder, 1, 0, false), 0);
        Rounds(5);
        // Five rounds have passed and the second has left no trace, neither inside the context nor
        // after giving up.
        EXPECT_EQ(H().order, (std::vector<std::string> { "first in" })) << "the second did not wait";
        if (answered) {
            H().release = true;
            Rounds(5);
            EXPECT_EQ(H().order, (std::vector<std::string> { "first in", "first out", "second in", "second done" }));
        } else {
            // Held past the wait: the second gives up and never enters.
            gNow += 18001;
            Rounds(5);
            EXPECT_EQ(H().order, (std::vector<std::string> { "first in", "second gave up" }));
            // The first still loops inside the context and can end only when told; without this
            // the count below would not come down to 1.
            H().release = true;
            Rounds(5);
            gNow -= 18001;
        }
        // The one record left is that of the test itself.
        EXPECT_EQ(LiveProcessRecordCount(), 1) << "both ended";
    }
}

} // namespace
