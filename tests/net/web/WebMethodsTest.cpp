// The web method runner, the posted variables, web authentication and the URL
// classification, in a fake connection process whose structure methods are built by
// the test and run by the real interpreter.
#include "net/web/WebMethods.h"

#include "app/Scheduler.h"
#include "framework/text/IndexedStrings.h"
#include "app/VSecurityManager.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "net/web/WebServer.h"
#include "net/web/WebTextConversions.h"
#include "toolbox/Resources.h"

#include "tests/net/web/MethodsFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using webtest::Of;

// Stands in for the structure: a test adds methods by name, and the two database hooks look them
// up here and run them in the real interpreter. Adding "On Web Authentication" is therefore what
// switches the authentication method on for a test.
class WebMethodsTest : public webtest::MethodsFixture {
public:
    // The hooks capture nothing, so they reach the running fixture through this pointer. It is set
    // before the hooks are installed and cleared after they are removed.
    static WebMethodsTest* sCurrent;

protected:
    void SetUp() override
    {
        MethodsFixture::SetUp();
        if (HasFatalFailure())
            return;
        sCurrent = this;
        // The answer follows the methods added at the moment of the call, so a test can change it
        // between two requests.
        gDatabaseServices.DatabaseMethodExists = [](int32_t n) {
            return n == kWebAuthenticationMethod && sCurrent->Named("On Web Authentication");
        };
        // Takes for granted that the method exists, which DatabaseMethodExists answers. The
        // parameter block goes to the interpreter as it came, so the method sees the real $1 to
        // $6.
        gDatabaseServices.RunDatabaseMethodWith = [](int32_t, int16_t count, Handle params) {
            const Method* m = sCurrent->Named("On Web Authentication");
            sCurrent->fAuthRuns++;
            // $5 and $6 are the user and the password, kept as "user/password". The count is
            // checked first, so a shorter block is not read past its end.
            if (count >= 6)
                sCurrent->fAuthSaw = Text(*ParameterRecord(params, 5)) + "/" + Text(*ParameterRecord(params, 6));
            CallMethod(&m->code, m->code.count, nullptr, 0, 0, 0, 0, count, params, 0);
        };
        // Settings and server counters are shared by the whole test program, so each test starts
        // from known values.
        TheWebSettings().webPasswords = 0;
        TheWebServer().failedWebLogins = 0;
        // vTitle has to be a text, even an empty one: EchoLine joins it to a text, and an
        // undefined variable there is an operator error, as the method "Broken" shows.
        SetVariable(kScopeProcess, MakeText("", 0), PString("vTitle"), 0);
    }
    void TearDown() override
    {
        // The hooks go first, since they use sCurrent, which is cleared next.
        gDatabaseServices = DatabaseServices {};
        sCurrent = nullptr;
        MethodsFixture::TearDown();
    }

    static std::string Text(const LanguageValue& v)
    {
        // Another type comes back as a marker, so a wrong type shows up in the failed comparison
        // and can't pass for an empty text.
        if (v.type != kLvText)
            return "<type " + std::to_string(v.type) + ">";
        return v.TextHandle() ? std::string(*v.TextHandle(), size_t(v.TextCount())) : std::string();
    }

    // $0 := $1 + "|" + vTitle
    static Handle EchoLine()
    {
        // With $1 "/x" and an empty vTitle the result is "/x|". The bar shows where the parameter
        // ends and the posted value starts.
        TokenLineBuilder b;
        b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Alpha("|").Operator(0).Named(kTokProcessVariable,
                                                                                               "vTitle");
        return b.Take();
    }

    // Runs a URL's method with a result text: the code and the text.
    std::pair<int32_t, std::string> Run(const std::string& url)
    {
        // The path stays the caller's and is freed here after the run; the text starts as null and
        // is filled by RunWebMethod.
        Handle path = webtest::HandleOf(url);
        Handle text = nullptr;
        const int32_t r = RunWebMethod(path, &text);
        TbHandleDispose(path);
        return { r, webtest::Take(text) };
    }

    std::string Variable(const char* name, uint8_t* type = nullptr)
    {
        LanguageValueRecord v;
        GetVariable(kScopeProcess, PString(name), v, 0);
        // The type is taken before the conversion to text, so a long 42 gives "42" and still
        // reports kLvLong.
        if (type)
            *type = v.type;
        Handle h = ValueToTextHandle(v, false, nullptr);
        return webtest::Take(h);
    }

    // The count is needed beside the text: a method that ran without credentials leaves "/", and
    // one that did not run leaves nothing.
    int fAuthRuns = 0;
    std::string fAuthSaw;
};

WebMethodsTest* WebMethodsTest::sCurrent = nullptr;

std::string Indexed(int16_t list, int16_t item)
{
    // The string carries its length in the first byte, and the text follows. Expected messages are
    // read from the shipped lists, so the tests don't depend on their wording.
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

TEST_F(WebMethodsTest, TheUrlNamesTheMethodAndItsRestBecomesDollarOne)
{
    Add("Echo", { EchoLine() });
    // Closed to URLs but offered as a web service: refused under /7QACTION, served at the end of
    // this test under /7QSOAP.
    Add("Hidden", { EchoLine() }, kMethodNotForURLs | kMethodOfferedAsWebService);
    // The name is exactly 31 characters. The longer name in the table's URL is cut to that length
    // and so finds this method.
    Add("ThirtyOneCharactersNameOfAMetho", { EchoLine() });
    Add("Broken", { [] {
            TokenLineBuilder b; // $0 := "a" + vNeverSet: an operator error
            b.Parameter(0).Kind(kTokAssign).Alpha("a").Operator(0).Named(kTokProcessVariable, "vNeverSet");
            return b.Take();
        }() });
    // With an empty message the expected texts below would still match and prove much less.
    ASSERT_FALSE(Indexed(29, 21).empty()) << "the unknown method's text is shipped";
    // $1 starts at the slash after the name: "/Echo/x/y?q=1" gives "/x/y?q=1", while a query
    // directly after the name is dropped. Names match without regard to case. Where no method
    // runs, the URL is quoted inside an HTML comment with its angle brackets escaped, so a "-->"
    // in it can't end the comment.
    struct Case {
        std::string url;
        int32_t result;
        std::string text;
    } cases[] = {
        { "/7QACTION/Echo/x/y?q=1", 0, "/x/y?q=1|" },
        { "/7QACTION/Echo", 0, "|" },
        { "/7QACTION/Echo?q=1", 0, "|" },
        { "/7qaction/echo/", 0, "/|" },
        { "/7QACTION/ThirtyOneCharactersNameOfAMethodAndMore/z", 0, "/z|" },
        { "/7QACTION/Hidden", -43, "<!--/7QACTION/Hidden--> : " + Indexed(29, 21) },
        { "/7QACTION/Nothing/<-->", -43, "<!--/7QACTION/Nothing/&#60;--&#62;--> : " + Indexed(29, 21) },
        { "/7QACTION", -43, "<!--/7QACTION--> : " + Indexed(29, 21) },
    };
    for (const Case& c : cases) {
        const auto [result, text] = Run(c.url);
        EXPECT_EQ(result, c.result) << c.url;
        EXPECT_EQ(text, c.text) << c.url;
    }
    const auto [result, text] = Run("/7QACTION/Broken");
    // A method that fails while running still counts as run: the code is 0 and the error goes into
    // the text.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text.rfind("<!--/7QACTION/Broken--> : " + Indexed(90, 1), 0), 0u) << text;
    EXPECT_GT(text.size(), ("<!--/7QACTION/Broken--> : " + Indexed(90, 1)).size()) << "the error number follows";
    // Neither an unknown method nor a failing one is a refused login, so the mark stays clear.
    EXPECT_EQ(m_web->refusal, 0);

    // Offered to SOAP, the hidden one is served there; the plain one is not.
    Context().soapRequest = 1;
    EXPECT_EQ(Run("/7QSOAP/Hidden").first, 0);
    EXPECT_EQ(Run("/7QSOAP/Echo").first, -43);
}

// Posted names come from the browser, so a value may go only to a process variable: not to a local
// one, not to an array element, and not under a name a variable can't have.
TEST_F(WebMethodsTest, PostedValuesGoIntoVariablesOnlyByName)
{
    Add("Echo", { EchoLine() });
    // vCount is a long before the post: it stays one.
    SetVariable(kScopeProcess, MakeLong(5), PString("vCount"), 0);
    Handle url = webtest::HandleOf("/7QACTION/Echo");
    // After decoding, "+" is a space, "%24local" is "$local", and "vTitle%3D1" is the name
    // "vTitle=1". The point in "x.y" becomes an underscore.
    Handle body = webtest::HandleOf("vTitle=posted+text&vCount=42&OK=&x.y=1&%24local=no&Echo(1)=no&vTitle%3D1=no\r\n");
    EXPECT_EQ(PostValuesAndRun(url, body, nullptr, 1), 0);
    uint8_t type = 0;
    EXPECT_EQ(Variable("vTitle"), "posted text");
    EXPECT_EQ(Variable("vCount", &type), "42");
    // The posted "42" is converted to the variable's type; the variable does not turn into a text.
    EXPECT_EQ(type, kLvLong);
    EXPECT_EQ(Variable("x_y"), "1");
    // OK keeps its own type as well, so the empty value posted for it reads as 0.
    EXPECT_EQ(Variable("OK", &type), "0");
    EXPECT_NE(type, kLvText);
    EXPECT_EQ(Variable("vTitle=1", &type), "");
    // An undefined type shows that no variable was made under that name, which an empty text alone
    // would not tell.
    EXPECT_EQ(type, kLvUndefined);
    // Without a URL there is no method to run, and the call answers -109. It gets the same body
    // again, so the first call must have left that handle alive.
    EXPECT_EQ(PostValuesAndRun(nullptr, body, nullptr, 1), -109);
    TbHandleDispose(url);
    TbHandleDispose(body);
}

// Each row sets the two password settings, adds the method or leaves it out, and checks four
// things: the decision, the count of failed logins, whether the method ran, and what it saw.
TEST_F(WebMethodsTest, AuthenticationByTheSettingsTheUsersAndTheMethod)
{
    VSecurityProvider_7Q& u = Users();
    u.AddUser(0, "Designer", "d");
    // Ann is the second user, which is the number her token is compared with below.
    u.AddUser(0, "Ann", "ann-pw");
    ASSERT_EQ(u.Save(), noErr);
    // The method refuses a URL naming "deny", and sees $5 and $6.
    auto refuseDeny = [] {
        // Operator 7 is "not equal", so $0 is true for "/" and false for "/deny".
        TokenLineBuilder b;
        b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(7).Alpha("/deny");
        return b.Take();
    };
    // With the users checked, a wrong password for a known name is refused and counted before the
    // method can run, and a right one reaches the method blanked, as "Ann/". An unknown name is
    // left to the method with its password, as "Zed/x", and without a method it is refused
    // uncounted. With passwords off the method sees no credentials at all, though the row supplies
    // them.
    struct Case {
        const char* what;
        int32_t passwords, ownUsers;
        bool method;
        const char *user, *password, *url;
        bool accepted;
        uint32_t failed;
        const char* methodSaw; // null: the method did not run
    } cases[] = {
        { "off, no method: anybody", 0, 0, false, "Ann", "wrong", "/", true, 0, nullptr },
        { "off, method sees no credentials", 0, 0, true, "Ann", "ann-pw", "/", true, 0, "/" },
        { "off, the method refuses", 0, 0, true, "", "", "/deny", false, 0, "/" },
        { "users: right password, blanked for the method", 1, 1, true, "Ann", "ann-pw", "/", true, 0, "Ann/" },
        { "users: right password, no method", 1, 1, false, "Ann", "ann-pw", "/", true, 0, nullptr },
        { "users: wrong password counted", 1, 1, true, "Ann", "nope", "/", false, 1, nullptr },
        { "users: the method refuses a valid login", 1, 1, true, "Ann", "ann-pw", "/deny", false, 0, "Ann/" },
        { "users: unknown name, no method", 1, 1, false, "Zed", "x", "/", false, 0, nullptr },
        { "users: unknown name left to the method", 1, 1, true, "Zed", "x", "/", true, 0, "Zed/x" },
        { "users: no name, no method", 1, 1, false, "", "", "/", false, 0, nullptr },
        { "passwords, users not checked, no name", 1, 0, false, "", "", "/", false, 0, nullptr },
        { "passwords, users not checked, the method decides", 1, 0, true, "Ann", "x", "/", true, 0, "Ann/x" },
    };
    for (const Case& c : cases) {
        // Dropping the methods of the row before makes DatabaseMethodExists answer no, unless this
        // row adds the method.
        fMethods.clear();
        if (c.method)
            Add("On Web Authentication", { refuseDeny() });
        TheWebSettings().webPasswords = c.passwords;
        TheWebSettings().ownPasswords = c.ownUsers;
        TheWebServer().failedWebLogins = 0;
        fAuthRuns = 0;
        fAuthSaw.clear();
        // The flag belongs to the language process, which all rows share, so it is cleared for
        // each.
        CurrentLanguageProcess().aborting = false;
        Handle url = webtest::HandleOf(c.url);
        int16_t count = 0;
        // The block describes the request: $1 is the URL and $3 the client's address. User and
        // password are passed separately, and AuthenticateWebRequest decides what the method sees
        // of them.
        Handle block = BuildWebMethodParameters(url, &count);
        ASSERT_EQ(count, 6);
        EXPECT_EQ(Text(*ParameterRecord(block, 1)), c.url);
        EXPECT_EQ(Text(*ParameterRecord(block, 3)), "127.0.0.1");
        Str31 user = {}, password = {};
        // Length byte first, then the characters: "Ann" is stored as 3, A, n, n. A name or
        // password in the table must fit the 31 characters of the type.
        user[0] = uint8_t(std::strlen(c.user));
        std::memcpy(user + 1, c.user, user[0]);
        password[0] = uint8_t(std::strlen(c.password));
        std::memcpy(password + 1, c.password, password[0]);
        VSecurityToken* token = nullptr;
        EXPECT_EQ(AuthenticateWebRequest(user, password, block, count, &token), c.accepted) << c.what;
        EXPECT_EQ(TheWebServer().failedWebLogins, c.failed) << c.what;
        EXPECT_EQ(fAuthRuns, c.methodSaw ? 1 : 0) << c.what;
        if (c.methodSaw) {
            EXPECT_EQ(fAuthSaw, c.methodSaw) << c.what;
        }
        // A database login gives that user.
        if (c.accepted && c.ownUsers && std::string(c.password) == "ann-pw") {
            EXPECT_TRUE(token && token->User() == 2) << c.what;
        }
        if (!c.accepted) {
            // This holds also for the valid login that the method turns down: the token found for
            // Ann must not come back.
            EXPECT_EQ(token, nullptr) << c.what;
        }
        // The token is handed over with a reference, which the caller has to release.
        if (token)
            token->Release();
        // The block is freed with the count it was built with.
        FreeWebMethodParameters(block, count);
        TbHandleDispose(url);
        for (Method& m : fMethods)
            DisposeMethodCode(&m.code);
    }
    // The loop has disposed the code of these methods, so their records must not stay behind for
    // the tear-down.
    fMethods.clear();
}

// Two refusals with the same text are told apart here: a failed login, which sets the mark, and a
// method closed to a valid user, which does not.
TEST_F(WebMethodsTest, ARefusedRequestRunsNothingAndIsMarked)
{
    Add("Echo", { EchoLine() });
    TheWebSettings().webPasswords = 1;
    TheWebSettings().ownPasswords = 1;
    Users().AddUser(0, "Designer", "d");
    Users().AddUser(0, "Ann", "ann-pw");
    // The group's one member is user 1, Designer, so Ann stays outside it.
    const int16_t staff = Users().AddGroup(0, "Staff", { 1 });
    ASSERT_EQ(Users().Save(), noErr);
    Add("Staff", { EchoLine() }, 0, staff);
    // The credentials come from the parsed request, while Run passes the URL by itself; the two
    // have to be kept in step by hand.
    ASSERT_TRUE(Parse("GET /7QACTION/Echo HTTP/1.0\r\nAuthorization: Basic QW5uOndyb25n\r\n\r\n")); // Ann:wrong
    const auto [result, text] = Run("/7QACTION/Echo");
    // Code 0 does not mean that the method ran. The mark and the text tell that it did not.
    EXPECT_EQ(result, 0) << "the connection answers the refusal";
    EXPECT_EQ(m_web->refusal, 1);
    EXPECT_EQ(text, "<!--/7QACTION/Echo--> : " + Indexed(90, 31));
    // Cleared by hand, so that the check after the next run shows what that run did.
    m_web->refusal = 0;
    ASSERT_TRUE(Parse("GET /7QACTION/Echo HTTP/1.0\r\nAuthorization: Basic QW5uOmFubi1wdw==\r\n\r\n")); // Ann:ann-pw
    EXPECT_EQ(Run("/7QACTION/Echo/ok"), std::make_pair(0, std::string("/ok|")));
    EXPECT_EQ(m_web->refusal, 0);
    // Ann is no member of the method's group.
    EXPECT_EQ(Run("/7QACTION/Staff"), std::make_pair(-43, "<!--/7QACTION/Staff--> : " + Indexed(90, 31)));
    // The login itself was good, so this refusal is reported by the code -43 alone.
    EXPECT_EQ(m_web->refusal, 0);
}

// Goes through the URL classes one request at a time and compares the four answers the
// classification gives for each.
TEST_F(WebMethodsTest, TheUrlClassTable)
{
    // With the setting off, the column for requests without a context shows what the URL and the
    // HTTP method decide by themselves.
    TheWebSettings().withoutContexts = 0;
    // The HTTP method counts as well as the path: the SOAP path is SOAP only as a POST, and
    // "/7QHome" as a HEAD goes without a context. A context number at the end changes "/7QMethod",
    // which then asks for a new context, while "/7QAction" still goes without one. "cgi-bin" is
    // recognised deeper in the path too.
    struct Case {
        const char* request;
        int32_t served;
        int soap, without, fresh;
    } cases[] = {
        { "POST /x/7qsoap HTTP/1.0", 0, 1, 1, 0 },
        { "GET /x/7qsoap HTTP/1.0", 0, 0, 0, 0 },
        { "GET /7QBin/a HTTP/1.0", -2, 0, 0, 0 },
        { "GET /7qimg/7qres/1 HTTP/1.0", -2, 0, 0, 0 },
        { "GET /7QMethod/m HTTP/1.0", -2, 0, 0, 0 },
        { "GET /7QMethod/m/##99.1 HTTP/1.0", 0, 0, 0, 1 },
        { "GET /7QHome HTTP/1.0", -2, 0, 0, 0 },
        { "GET /cgi-bin/x HTTP/1.0", 0, 0, 1, 0 },
        { "GET /a/cgi-bin/x HTTP/1.0", 0, 0, 1, 0 },
        { "GET /7QStats HTTP/1.0", 0, 0, 1, 0 },
        { "GET /7QRefresh HTTP/1.0", -2, 0, 0, 0 },
        { "GET /7QWsdl HTTP/1.0", -2, 0, 0, 0 },
        { "GET /7QAction/m/##99.1 HTTP/1.0", 0, 0, 1, 0 },
        { "GET /a.class HTTP/1.0", 0, 0, 1, 0 },
        { "GET /page.html HTTP/1.0", 0, 0, 0, 0 },
        { "HEAD /7QHome HTTP/1.0", 0, 0, 1, 0 },
    };
    for (const Case& c : cases) {
        // Parsing comes first, because the classification gets just the URL as its argument and
        // takes the HTTP method from the current request.
        ASSERT_TRUE(Parse(std::string(c.request) + "\r\n\r\n")) << c.request;
        Handle url = Context().GetFullURL();
        const WebURLClass k = ClassifyWebURL(reinterpret_cast<const uint8_t*>(*url), TbHandleGetSize(url));
        EXPECT_EQ(k.servedContext, c.served) << c.request;
        EXPECT_EQ(k.soap, c.soap) << c.request;
        EXPECT_EQ(k.withoutContext, c.without) << c.request;
        EXPECT_EQ(k.newContext, c.fresh) << c.request;
    }
    // The setting decides for other URLs.
    TheWebSettings().withoutContexts = 1;
    // The same page gave 0 in the table, so the setting alone makes the difference.
    ASSERT_TRUE(Parse("GET /page.html HTTP/1.0\r\n\r\n"));
    Handle url = Context().GetFullURL();
    EXPECT_EQ(ClassifyWebURL(reinterpret_cast<const uint8_t*>(*url), TbHandleGetSize(url)).withoutContext, 1);
    // A POST to what no context serves goes on as a GET; a POST to a method stays one.
    for (const auto& [request, method] : { std::pair { "POST /7QBin/x HTTP/1.0", kWebMethodGet },
                                           std::pair { "POST /7QACTION/m HTTP/1.0", kWebMethodPost },
                                           std::pair { "POST /7QHome HTTP/1.0", kWebMethodPost } }) {
        // An empty body is declared, so the request is complete after its headers.
        ASSERT_TRUE(Parse(std::string(request) + "\r\nContent-Length: 0\r\n\r\n"));
        url = Context().GetFullURL();
        // The result is dropped on purpose: what is tested is that the call may rewrite the method
        // of the current request.
        ClassifyWebURL(reinterpret_cast<const uint8_t*>(*url), TbHandleGetSize(url));
        EXPECT_EQ(Context().method, method) << request;
    }
}

// The switcher lends the token of another process for the length of its scope, and its destructor
// gives everything back.
TEST_F(WebMethodsTest, PrivilegeSwitcherLendsAndRestores)
{
    Users().AddUser(0, "Designer", "d");
    Users().AddUser(0, "Ann", "");
    ASSERT_EQ(Users().Save(), noErr);
    VSecurityManager* manager = TheSecurityManager();
    ASSERT_NE(manager, nullptr);
    const int16_t other = LaunchProcess(nullptr, 1, 32000, PString("lender").Data(), true, kProcessTypeMain);
    // LaunchProcess without a procedure makes the record of the caller: lend from it.
    ASSERT_GT(other, 0);
    VSecurityToken* ann = manager->GetToken(2, nullptr);
    ASSERT_NE(ann, nullptr);
    taskuser* lender = LiveTaskUser(other);
    ASSERT_NE(lender, nullptr);
    // The lender's record holds a reference to its token, so the old one is released before Ann's
    // takes its place.
    if (lender->securityToken)
        lender->securityToken->Release();
    lender->securityToken = ann;
    taskuser* me = CurrentTaskUser();
    // Kept just for comparison; no reference is taken.
    IRefCountable* before = me->securityToken;
    // The switcher turns noYield on while a token is lent. It has to start as false, or neither
    // the change nor the way back could be seen.
    Sched().noYield = false;
    // The first three numbers are outside the table of processes: zero, negative, and one past its
    // end. They must switch nothing; the last one is the real lender.
    for (int16_t process : { int16_t(0), int16_t(-1), int16_t(TaskUserCount() + 1), other }) {
        {
            PrivilegeSwitcher s(process);
            EXPECT_EQ(s.Switched(), process == other) << process;
            if (s.Switched()) {
                EXPECT_EQ(me->securityToken, static_cast<IRefCountable*>(ann));
                EXPECT_TRUE(Sched().noYield);
                EXPECT_EQ(PrivilegeSwitchDepth(), 1);
                // A second loan inside the first raises the depth to 2. It is destroyed first, so
                // the outer switcher is the last to restore.
                PrivilegeSwitcher nested(other);
                EXPECT_EQ(PrivilegeSwitchDepth(), 2);
            }
        }
        // Checked for the numbers that switched nothing as well: they must leave the token, the
        // flag and the depth as they were.
        EXPECT_EQ(me->securityToken, before) << process;
        EXPECT_FALSE(Sched().noYield) << process;
        EXPECT_EQ(PrivilegeSwitchDepth(), 0);
    }
    Sched().noYield = true;
}

TEST(ContextNumberTest, RandomPositiveAndNeverALiveContextsNumber)
{
    // A set keeps one copy of each number, so its size is the count of different ones.
    std::set<int32_t> seen;
    for (int i = 0; i < 64; ++i) {
        const int32_t n = NewContextNumber();
        EXPECT_GT(n, 0);
        seen.insert(n);
    }
    // Numbers are random and may repeat by chance, so up to three repeats in 64 draws are
    // accepted.
    EXPECT_GT(seen.size(), 60u);
    // The numbers of live contexts are never drawn again: here half of them.
    TheWebContextHooks().ContextProcessOf = [](uint32_t n) { return n >= 0x40000000u ? 1 : 0; };
    // The hook reports every number from 0x40000000 up, the upper half of the positive range, as
    // taken. A draw that ignored it would land there about every second time, so 64 low results in
    // a row show that taken numbers are drawn again.
    for (int i = 0; i < 64; ++i)
        EXPECT_LT(NewContextNumber(), 0x40000000);
    // The hooks are shared by the whole test program, so the empty ones are put back for the tests
    // that follow.
    TheWebContextHooks() = WebContextHooks {};
}

} // namespace
