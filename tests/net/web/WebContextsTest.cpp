// Web contexts in a fake connection process: their numbers, their own variables, the
// closing command and the time-out, on a clock the test moves.
#include "net/web/WebContexts.h"

#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "net/web/WebMethods.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"

#include "tests/net/web/ConnectionFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

uint32_t gNow = 1000;

class WebContextsTest : public webtest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        if (HasFatalFailure())
            return;
        CurrentLanguageProcess() = LanguageProcessState {};
        InstallWebContexts();
        WebContextClock() = [] { return gNow; };
        TheWebSettings().webPasswords = 0;
        TheWebSettings().contextTimeout = 18000;
    }
    void TearDown() override
    {
        ReleaseWebContexts();
        WebContextClock() = [] { return uint32_t(0); };
        if (V7QVariables* t = CurrentLanguageProcess().processTable)
            t->Release();
        CurrentLanguageProcess() = LanguageProcessState {};
        ConnectionFixture::TearDown();
    }

    int32_t Start(const std::string& path = "/page.html")
    {
        EXPECT_TRUE(Parse("GET " + path + " HTTP/1.0\r\n\r\n"));
        return StartWebContext();
    }

    int32_t NumberOf(int32_t index)
    {
        m_web->servedContext = index;
        const std::string marker = ContextMarkerText();
        m_web->servedContext = 0;
        return marker.empty() ? 0 : std::stoi(marker.substr(0, marker.find('.')));
    }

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
    EXPECT_EQ(FindContextProcess(0), 0);
    EXPECT_EQ(FindContextProcess(-2), -2);
    const int32_t a = Start(), b = Start();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    const int32_t na = NumberOf(a), nb = NumberOf(b);
    EXPECT_GT(na, 0);
    EXPECT_GT(nb, 0);
    EXPECT_NE(na, nb);
    EXPECT_EQ(FindContextProcess(na), a);
    EXPECT_EQ(FindContextProcess(nb), b);
    EXPECT_EQ(TheWebContextHooks().ContextProcessOf(uint32_t(na)), a);

    SetVariable(kScopeProcess, MakeText("own", 3), PString("v"), 0);
    ASSERT_TRUE(RunInsideWebContext(a, [] { SetVariable(kScopeProcess, MakeText("of a", 4), PString("v"), 0); }));
    ASSERT_TRUE(RunInsideWebContext(b, [] { EXPECT_EQ(Read("v"), ""); }));
    EXPECT_EQ(Read("v"), "own");
    ASSERT_TRUE(RunInsideWebContext(a, [] { EXPECT_EQ(Read("v"), "of a"); }));
    EXPECT_FALSE(RunInsideWebContext(a + b + 1, [] {}));
    EXPECT_EQ(LiveWebContextCount(), 2);
}

TEST_F(WebContextsTest, TheTimeOutEndsAContextLeftAlone)
{
    const int32_t a = Start();
    const int32_t na = NumberOf(a);
    gNow += 17000;
    EXPECT_EQ(FindContextProcess(na), a);
    // Used again: its time-out starts again.
    ASSERT_TRUE(RunInsideWebContext(a, [] {}));
    gNow += 17000;
    EXPECT_EQ(FindContextProcess(na), a);
    gNow += 1001;
    EXPECT_EQ(FindContextProcess(na), 0);
    EXPECT_EQ(LiveWebContextCount(), 0);
    // No time-out: kept.
    TheWebSettings().contextTimeout = kWebNoTimeout;
    const int32_t b = Start();
    gNow += 0x40000000;
    EXPECT_EQ(FindContextProcess(NumberOf(b)), b);
}

TEST_F(WebContextsTest, SevenQProcessEndsTheContextWithThePageThatClosesTheWindow)
{
    const int32_t a = Start();
    const int32_t na = NumberOf(a);
    ASSERT_TRUE(Parse("GET /7QProcess/##" + std::to_string(na) + ".0 HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(Context().contextProcess, a);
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
    named.servedContext = a;
    named.withoutContext = 0;
    m_web->clientAddress = 0x7F000002;
    EXPECT_EQ(EnterWebContext(named), a) << "not bound: any address";
    TheWebSettings().contextBoundToClient = 1;
    const int32_t other = EnterWebContext(named);
    EXPECT_GT(other, 0);
    EXPECT_NE(other, a);
    m_web->clientAddress = 0x7F000001;
    EXPECT_EQ(EnterWebContext(named), a);
    TheWebSettings().contextBoundToClient = 0;
}

TEST(UniqueIDTest, PositiveAndOneMoreEachTime)
{
    const int32_t first = NextUniqueID();
    EXPECT_GT(first, 0);
    EXPECT_EQ(NextUniqueID(), first + 1);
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
    const uint32_t started = TheWebServer().contextsStarted;
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(m_web->refusal, 1);
    EXPECT_EQ(TheWebServer().contextsStarted, started + 1);
    EXPECT_EQ(LiveWebContextCount(), 0);
}

} // namespace
