// The SOAP server over a fake connection process: whole requests in, whole answers
// out, methods run by the real interpreter with the registry's arguments.
#include "net/transport/SoapServer.h"

#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "net/transport/NetBufferPool.h"
#include "net/transport/ProcInfo.h"
#include "net/transport/SoapMessageParser.h"
#include "net/transport/Wsdl.h"
#include "net/web/WebMethods.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"

#include "tests/net/web/MethodsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of a method's published arguments, as a test writes it and MakeRegistry copies it into
// the registry. In the tables below, direction 0 marks a part the call brings in and 1 a part of
// the answer. A variable may stand in several rows, so one array can be both read from the call
// and returned.
struct Argument {
    const char* name;
    const char* variable; // "$n" or a process variable
    int direction;
    uint8_t type;
};

// Wraps the call's XML in a complete envelope. v12 changes only the envelope's namespace, which is
// what tells a SOAP 1.2 message from a 1.1 one; the prefixes and the encoding namespace stay the
// same. The prefix is "e", while the expected faults carry "SOAP-ENV", so a fault that merely
// echoed the request's prefix would not match.
std::string Envelope(const std::string& call, bool v12 = false)
{
    const char* ns = v12 ? "http://www.w3.org/2003/05/soap-envelope" : "http://schemas.xmlsoap.org/soap/envelope/";
    return std::string("<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"") + ns +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\">"
           "<e:Body>" +
           call + "</e:Body></e:Envelope>";
}

std::string Body(const std::string& answer)
{
    // The head ends at the first blank line; the 4 skips its two CR LF pairs. An answer without a
    // blank line gives an empty text, the same as a head with nothing after it.
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

class SoapServerTest : public webtest::MethodsFixture {
protected:
    void SetUp() override
    {
        MethodsFixture::SetUp();
        // A fatal assertion in the base SetUp ends only that function, not this one, so the
        // failure has to be asked for before going on.
        if (HasFatalFailure())
            return;
        // The web settings are shared by the whole test program, so each test starts from known
        // values: no passwords, SOAP allowed, and a size limit of 0, under which the request
        // table's bodies pass.
        TheWebSettings().webPasswords = 0;
        TheWebSettings().soapAllowed = 1;
        TheWebSettings().maxRequestSize = 0;
    }
    void TearDown() override
    {
        // The registry goes before the base fixture is torn down. The next test then builds its
        // own from the methods it publishes. soapAllowed is not put back here because SetUp sets
        // it again.
        DeleteProcInfoManager();
        TheWebSettings().webPasswords = 0;
        TheWebSettings().ownPasswords = 0;
        TheWebSettings().maxRequestSize = 0;
        MethodsFixture::TearDown();
    }

    // A method offered as a web service, with its published arguments.
    void Publish(const std::string& name, std::vector<Handle> lines, const std::vector<Argument>& arguments,
                 uint16_t attributes = kMethodOfferedAsWebService | kMethodPublishedInWsdl)
    {
        // The line handles are moved on to Add. Arguments are kept only for methods with the web
        // service attribute, since MakeRegistry insists on a registry cell for each name kept
        // here.
        Add(name, std::move(lines), attributes);
        if (attributes & kMethodOfferedAsWebService)
            fArguments.push_back({ name, arguments });
    }
    // Call this after the last Publish and before the first request: arguments published later
    // would not reach the cells. The fatal assertion inside returns from this helper only, so a
    // test goes on after it with a registry that is partly filled.
    void MakeRegistry()
    {
        CreateProcInfoManager();
        for (const auto& [name, arguments] : fArguments) {
            ProcInfoCell* cell = TheProcInfoManager()->FindCellByName(name);
            ASSERT_NE(cell, nullptr) << name;
            // Arguments are added in the order of the test's table, inputs and outputs in one
            // list, told apart by direction.
            for (const Argument& a : arguments) {
                ProcInfoArgument* argument = cell->NewArgument();
                argument->SetPublishedName(a.name);
                argument->SetVariableName(a.variable);
                argument->direction = a.direction;
                argument->type = a.type;
            }
        }
    }

    // The answer to a POST of the body to the path, as the connection sends it.
    std::string Serve(const std::string& path, const std::string& body, const std::string& extra = "",
                      int32_t announced = -1)
    {
        // A caller can announce a length that differs from the body's; the default of -1 announces
        // the true one. Text in `extra` must end its own lines with CR LF, because the blank line
        // that closes the head follows it directly.
        const int32_t length = announced >= 0 ? announced : int32_t(body.size());
        EXPECT_TRUE(Parse("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                          std::to_string(length) + "\r\n" + extra + "\r\n"));
        // The handler is called directly here, so the mark that this is a SOAP request is set by
        // hand, after Parse and before the call.
        Context().soapRequest = 1;
        // Several requests of one test run through the same m_web, so what the last answer left is
        // cleared. A stale responseSent would make this function return the captured text when the
        // new answer lies in the output buffer.
        m_web->responseSent = 0;
        m_web->refusal = 0;
        m_web->output.length = 0;
        webtest::Capture().sent.clear();
        webtest::Capture().receives = 0;
        webtest::Capture().incoming.clear();
        // Without a body nothing is queued, so the server sees "Content-Length: 0" and no data to
        // receive.
        if (!body.empty())
            webtest::Capture().incoming.push_back(body);
        HandleSoapRequest();
        // Whatever the outcome, success or fault, no message may stay attached to the connection
        // once the handler returns.
        EXPECT_EQ(m_web->pendingSoap, nullptr);
        // An answer reaches the test in one of two ways: already sent, then it is in the capture,
        // or left in the output buffer. The buffer is read by its length, not up to a zero byte.
        if (m_web->responseSent)
            return webtest::Capture().sent;
        return std::string(*m_web->output.handle, size_t(m_web->output.length));
    }

    // Gives a process variable as text so a test can compare it in one line. An array becomes its
    // elements joined by commas: elements 7, 8 and 9 give "7,8,9", and an empty array gives an
    // empty text.
    static std::string Variable(const char* name)
    {
        LanguageValueRecord v;
        GetVariable(kScopeProcess, PString(name), v, 0);
        if (IsArrayType(v.type)) {
            std::string out;
            // Elements count from 1 to ArrayCount inclusive. Each one is read into its own record,
            // turned into text and cleared before the next.
            for (int32_t i = 1; i <= v.ArrayCount(); ++i) {
                LanguageValueRecord item;
                GetArrayElement(v, i, -1, true, item);
                Handle h = ValueToTextHandle(item, false, nullptr);
                out += (i > 1 ? "," : "") + webtest::Take(h);
                ClearValue(item);
            }
            return out;
        }
        return webtest::Take(ValueToTextHandle(v, false, nullptr));
    }

    // Filled by Publish and read by MakeRegistry, in the order of publication.
    std::vector<std::pair<std::string, std::vector<Argument>>> fArguments;
};

// $0 := $2
Handle PickLine()
{
    TokenLineBuilder b;
    b.Parameter(0).Kind(kTokAssign).Parameter(2);
    return b.Take();
}

TEST_F(SoapServerTest, RequestsAndTheirAnswers)
{
    // The method returns $2, which shows how parts are bound. The first case sends b=40, c=7, a=2
    // in that order: bound by position $2 would be 7, bound by name it is 40. Later cases send b
    // alone, so a missing input is no fault.
    Publish("Pick", { PickLine() },
            { { "a", "$1", 0, kLvLong }, { "b", "$2", 0, kLvLong }, { "r", "$0", 1, kLvLong } });
    {
        TokenLineBuilder b; // an operator where an operand belongs
        b.Parameter(0).Kind(kTokAssign).Operator(6).Long(2);
        Publish("Broken", { b.Take() }, { { "r", "$0", 1, kLvLong } });
    }
    // Attributes of 0: the method exists but is not offered, and a call must get the same answer
    // as for a name that does not exist.
    Publish("Unoffered", { PickLine() }, {}, 0);
    MakeRegistry();
    // `status` is compared as the start of the status line after "HTTP/1.1 ", so "500" accepts any
    // reason phrase. Each text in `wanted` must occur somewhere in the answer; their order is not
    // checked.
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        const char* status;
        std::vector<std::string> wanted; // texts of the answer
    } cases[] = {
        { "parts bound by name; an unknown part ignored", "/7QSOAP/",
          Envelope("<m:Pick xmlns:m=\"urn:t\"><b xsi:type=\"xsd:int\">40</b><c>7</c><a>2</a></m:Pick>"), "200 OK",
          { "<ns1:PickResponse xmlns:ns1=\"urn:t\">", "\t<r xsi:type=\"xsd:int\">40</r>\n", "</ns1:PickResponse>",
            "Content-type: text/xml" } },
        { "no namespace: no prefix", "/7QSOAP/", Envelope("<Pick><b>3</b></Pick>"), "200 OK",
          { "<PickResponse>\n", "</PickResponse>\n" } },
        { "the document form in lower case", "/7qsoap/doc", Envelope("<m:Pick xmlns:m=\"urn:t\"><b>4</b></m:Pick>"),
          "200 OK", { "\t<ns1:r>4</ns1:r>\n" } },
        { "SOAP 1.2 names the result", "/7QSOAP/", Envelope("<m:Pick xmlns:m=\"urn:t\"><b>5</b></m:Pick>", true),
          "200 OK", { "soap-envelope", "<rpc:result xmlns:rpc=\"http://www.w3.org/2003/05/soap-rpc\">r</rpc:result>" } },
        { "a language error", "/7QSOAP/", Envelope("<Broken/>"), "500",
          { "<faultcode>SOAP-ENV:Server</faultcode>", "<faultstring>Error 50</faultstring>" } },
        { "not published", "/7QSOAP/", Envelope("<Nothing/>"), "500",
          { "<faultcode>SOAP-ENV:Client</faultcode>",
            "<faultstring>No such function is published on this server.</faultstring>" } },
        { "not offered is not published", "/7QSOAP/", Envelope("<Unoffered/>"), "500",
          { "No such function is published on this server." } },
        { "a 1.2 sender fault", "/7QSOAP/", Envelope("<Nothing/>", true), "500",
          { "<SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>" } },
        { "malformed 1.2 is answered in 1.1", "/7QSOAP/",
          "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><x></e:Body>", "500",
          { "<faultcode>SOAP-ENV:Client</faultcode>", "schemas.xmlsoap.org/soap/envelope" } },
        { "no method element", "/7QSOAP/", Envelope(""), "500", { "<faultstring>Bad Request.</faultstring>" } },
        { "outside the SOAP address", "/x/7QSOAP", Envelope("<Pick/>"), "500",
          { "SOAP Urls must start with /7QSOAP" } },
        { "no body", "/7QSOAP/", "", "500", { "<faultstring>No XML was provided.</faultstring>" } },
    };
    // The cases share one registry and one connection, so a case also shows that the faults before
    // it left nothing behind that spoils the next request.
    for (const Case& c : cases) {
        const std::string answer = Serve(c.path, c.body);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << c.what << "\n" << answer;
        for (const std::string& w : c.wanted)
            EXPECT_NE(answer.find(w), std::string::npos) << c.what << ": " << w << "\n" << answer;
        // The length the head announces is the body's.
        const std::string body = Body(answer);
        // The length is counted in bytes of the finished body, after escaping. A number too large
        // would keep a client waiting, one too small would cut the envelope short.
        EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos)
            << c.what << "\n" << answer;
    }
}

TEST_F(SoapServerTest, TheSizeAndTheSwitchAreCheckedBeforeTheBodyIsRead)
{
    Publish("Pick", { PickLine() }, { { "b", "$2", 0, kLvLong }, { "r", "$0", 1, kLvLong } });
    MakeRegistry();
    const std::string body = Envelope("<Pick><b>1</b></Pick>");
    // The limit itself is already too big: a body of exactly maxRequestSize bytes is refused, and
    // with the limit one byte higher the same body passes.
    TheWebSettings().maxRequestSize = int32_t(body.size());
    std::string answer = Serve("/7QSOAP/", body);
    EXPECT_NE(answer.find("<faultstring>Request too big. Processing denied.</faultstring>"), std::string::npos)
        << answer;
    // Serve sets the counter to 0 before the call, so 0 here means the announced length alone
    // decided.
    EXPECT_EQ(webtest::Capture().receives, 0) << "the body was read";
    TheWebSettings().maxRequestSize = int32_t(body.size()) + 1;
    EXPECT_EQ(Serve("/7QSOAP/", body).rfind("HTTP/1.1 200", 0), 0u);

    // The size limit is still one above the body, so this refusal can only come from the switch.
    TheWebSettings().soapAllowed = 0;
    answer = Serve("/7QSOAP/", body);
    EXPECT_NE(answer.find("SOAP is not activated on this Server."), std::string::npos) << answer;
}

TEST_F(SoapServerTest, RefusedLoginsGetABareHead)
{
    Publish("Pick", { PickLine() }, { { "b", "$2", 0, kLvLong }, { "r", "$0", 1, kLvLong } });
    MakeRegistry();
    // Web passwords on, no database users and no authentication method: nobody passes.
    TheWebSettings().webPasswords = 1;
    TheWebSettings().ownPasswords = 0;
    const std::string body = Envelope("<Pick><b>1</b></Pick>");
    std::string answer = Serve("/7QSOAP/", body);
    // Without credentials the answer is 401 and names the Basic scheme, which makes a client ask
    // for a login. Credentials that were given and refused get 403 instead.
    EXPECT_EQ(answer.rfind("HTTP/1.1 401", 0), 0u) << answer;
    EXPECT_NE(answer.find("WWW-Authenticate: Basic"), std::string::npos) << answer;
    // No SOAP fault is sent with the refusal: the head stands alone.
    EXPECT_TRUE(Body(answer).empty()) << answer;
    // "Ann:x": credentials that were refused.
    answer = Serve("/7QSOAP/", body, "Authorization: Basic QW5uOng=\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
}

TEST_F(SoapServerTest, VariablesTakeSingleValuesAndArraysGrowByTheItems)
{
    // vList is listed three times: once as input and twice as output, under the names "list" and
    // "again". The same array must therefore be filled from the call and then written out twice.
    Publish("Store", { PickLine() },
            { { "title", "vTitle", 0, kLvText },
              { "list", "vList", 0, kLvLongArray },
              { "other", "vOther", 0, kLvLongArray },
              { "b", "$2", 0, kLvText },
              { "list", "vList", 1, kLvLongArray },
              { "again", "vList", 1, kLvLongArray },
              { "r", "$0", 1, kLvText } });
    MakeRegistry();
    // The array starts with one element, 7. The call brings 8 and 9, so a server that replaced the
    // contents would give "8,9" and one that appends gives "7,8,9".
    LanguageValueRecord list;
    ASSERT_TRUE(DeclareArray(list, kLvLong, 1, true, 0, true));
    LanguageValueRecord seven = MakeLong(7);
    ASSERT_TRUE(SetArrayElementAt(list, 1, -1, seven));
    ASSERT_TRUE(SetProcessVariable(PString("vList"), list));
    LanguageValueRecord other = MakeLong(3); // not an array: an array part is ignored
    ASSERT_TRUE(SetProcessVariable(PString("vOther"), other));
    // The arrays name their type and size in enc:arrayType, as in "xsd:int[2]". The title carries
    // an escaped ampersand, which must reach the variable as a plain "&".
    const std::string answer = Serve(
        "/7QSOAP/",
        Envelope("<m:Store xmlns:m=\"urn:t\"><title xsi:type=\"xsd:string\">A &amp; B</title>"
                 "<list enc:arrayType=\"xsd:int[2]\" xsi:type=\"enc:Array\"><item>8</item><item>9</item></list>"
                 "<other enc:arrayType=\"xsd:int[1]\" xsi:type=\"enc:Array\"><item>1</item></other>"
                 "<b xsi:type=\"xsd:base64Binary\">PGI+</b></m:Store>"));
    EXPECT_EQ(Variable("vTitle"), "A & B");
    EXPECT_EQ(Variable("vList"), "7,8,9");
    EXPECT_EQ(Variable("vOther"), "3");
    // The text of $2 came as Base64; the outputs: two arrays refer to 1 and 2, kept in order.
    EXPECT_NE(answer.find("\t<r xsi:type=\"xsd:string\">&lt;b&gt;</r>"), std::string::npos) << answer;
    // An array is not written inside the response element. An href stands in its place, numbered
    // in the order of the outputs, and the same variable gets a second number when it is returned
    // twice.
    const size_t one = answer.find("<list href=\"#ref-1\"/>");
    const size_t two = answer.find("<again href=\"#ref-2\"/>");
    EXPECT_NE(one, std::string::npos) << answer;
    EXPECT_NE(two, std::string::npos) << answer;
    // The arrays themselves follow the closed response element, the first before the second. The
    // announced size is that of the grown array: 1 element before the call and 2 from it make
    // "xsd:int[3]".
    const size_t close = answer.find("</ns1:StoreResponse>");
    const size_t ref1 = answer.find("<SOAP-ENC:Array id=\"ref-1\" SOAP-ENC:arrayType=\"xsd:int[3]\">");
    const size_t ref2 = answer.find("<SOAP-ENC:Array id=\"ref-2\"");
    EXPECT_LT(close, ref1) << answer;
    EXPECT_LT(ref1, ref2) << answer;
    EXPECT_NE(answer.find("<item1>7</item1>\n<item2>8</item2>\n<item3>9</item3>\n</SOAP-ENC:Array>"),
              std::string::npos)
        << answer;
}

TEST_F(SoapServerTest, APointerResultAnswersWithThePointedVariable)
{
    // $0 := -> vList
    TokenLineBuilder b;
    // The method's result is a pointer, not the array. Its argument is declared as a long array on
    // $0, so the server has to follow the pointer to vList before writing the value.
    b.Parameter(0).Kind(kTokAssign).Kind(kTokPointer).Named(kTokProcessVariable, "vList");
    Publish("Where", { b.Take() }, { { "list", "$0", 1, kLvLongArray } });
    MakeRegistry();
    LanguageValueRecord list;
    ASSERT_TRUE(DeclareArray(list, kLvLong, 2, true, 0, true));
    // Fills the elements with 10 and 20, values that differ from their indexes, so a mix-up of the
    // two would show in the answer.
    for (int32_t i = 1; i <= 2; ++i) {
        LanguageValueRecord v = MakeLong(i * 10);
        ASSERT_TRUE(SetArrayElementAt(list, i, -1, v));
    }
    ASSERT_TRUE(SetProcessVariable(PString("vList"), list));
    const std::string answer = Serve("/7QSOAP/", Envelope("<Where/>"));
    EXPECT_NE(answer.find("<list href=\"#ref-1\"/>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("SOAP-ENC:arrayType=\"xsd:int[2]\"><item1>10</item1>\n<item2>20</item2>"),
              std::string::npos)
        << answer;
}

TEST_F(SoapServerTest, ABlobResultIsBase64UnlessDeclaredText)
{
    // Both methods run the same line on the same blob; only the declared type of $0 differs. The
    // input "PGI+" is the Base64 of the three characters "<b>". Declared as a blob it returns as
    // "PGI+", declared as text it returns as the escaped characters.
    Publish("AsBlob", { PickLine() }, { { "b", "$2", 0, kLvBlob }, { "r", "$0", 1, kLvBlob } });
    Publish("AsText", { PickLine() }, { { "b", "$2", 0, kLvBlob }, { "r", "$0", 1, kLvText } });
    MakeRegistry();
    const std::string part = "<b xsi:type=\"xsd:base64Binary\">PGI+</b>";
    std::string answer = Serve("/7QSOAP/", Envelope("<AsBlob>" + part + "</AsBlob>"));
    EXPECT_NE(answer.find("\t<r xsi:type=\"xsd:base64Binary\">PGI+</r>"), std::string::npos) << answer;
    answer = Serve("/7QSOAP/", Envelope("<AsText>" + part + "</AsText>"));
    EXPECT_NE(answer.find("\t<r xsi:type=\"xsd:string\">&lt;b&gt;</r>"), std::string::npos) << answer;
}

TEST_F(SoapServerTest, FaultsTable)
{
    // In SOAP 1.1, kinds 1 to 3 have their own codes, and 9 shows a number outside them becoming a
    // server fault. SOAP 1.2 names the sides differently: 3 is the Sender, 4 the Receiver. An
    // empty message is replaced by "Undefined error.", and markup in a message is escaped.
    struct Case {
        bool v12;
        int16_t kind;
        std::string message;
        std::vector<std::string> wanted;
    } cases[] = {
        { false, 1, "m", { "<faultcode>SOAP-ENV:VersionMismatch</faultcode>", "<faultstring>m</faultstring>" } },
        { false, 2, "m", { "<faultcode>SOAP-ENV:MustUnderstand</faultcode>" } },
        { false, 3, "m", { "<faultcode>SOAP-ENV:Client</faultcode>" } },
        { false, 9, "a<b", { "<faultcode>SOAP-ENV:Server</faultcode>", "<faultstring>a&lt;b</faultstring>" } },
        { true, 3, "", { "<SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>",
                         "<SOAP-ENV:Reason>Undefined error.</SOAP-ENV:Reason>" } },
        { true, 4, "m", { "<SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>" } },
    };
    for (const Case& c : cases) {
        const std::string text = SoapFaultText(c.v12, c.kind, c.message);
        for (const std::string& w : c.wanted)
            EXPECT_NE(text.find(w), std::string::npos) << c.kind << ": " << w << "\n" << text;
        // The closing tag is exactly 20 characters long, so this also rules out anything after it,
        // even a line end.
        EXPECT_EQ(text.substr(text.size() - 20), "</SOAP-ENV:Envelope>");
    }
}

TEST(WsdlAddressTest, TheHostIsTakenOnlyWhenItIsAHostAndPort)
{
    // A host that brings its own port keeps it: "example.org:81" wins over 8080. Without one the
    // given port is added, except 80 for plain http; the https row gets none. An empty host, or
    // one with characters such as quotes, brackets or blanks in the wrong place, is replaced by
    // the numeric address, since the result ends up inside an XML attribute.
    struct Case {
        const char* host;
        bool secure;
        int32_t port;
        const char* address;
    } cases[] = {
        { "example.org", false, 8080, "http://example.org:8080" },
        { "example.org:81", false, 8080, "http://example.org:81" },
        { "example.org", true, 8080, "https://example.org" },
        { "example.org", false, 80, "http://example.org" },
        { "[::1]:8080", false, 8080, "http://[::1]:8080" },
        { "", false, 8080, "http://127.0.0.1:8080" },
        { "a\"><x", false, 8080, "http://127.0.0.1:8080" },
        { "a b", false, 80, "http://127.0.0.1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WsdlServiceAddress(c.host, c.secure, 0x7F000001, c.port), c.address) << c.host;
}

TEST_F(SoapServerTest, TheWsdlInBothForms)
{
    // The methods have no lines, as only their descriptions matter here. A long array and an
    // integer array both become "ArrayOfint", so the type must be declared once although two
    // arguments use it.
    Publish("Total", {}, { { "values", "vValues", 0, kLvLongArray }, { "more", "vMore", 0, kLvIntegerArray },
                           { "n", "$1", 0, kLvReal }, { "sum", "$0", 1, kLvReal } });
    // Three special cases follow: a method without arguments, a name that starts with a digit and
    // so cannot be an XML name, and a method that is offered but lacks the WSDL attribute.
    Publish("Quiet", {}, {}, kMethodOfferedAsWebService | kMethodPublishedInWsdl);
    Publish("2bad", {}, {}, kMethodOfferedAsWebService | kMethodPublishedInWsdl);
    Publish("Offered", {}, {}, kMethodOfferedAsWebService);
    MakeRegistry();
    // Writes a text as a length byte followed by its characters: "Svc" becomes 3, 'S', 'v', 'c'.
    // The text must fit the field and stay within 255 bytes. TearDown does not reset the two
    // settings changed this way, so the test restores their defaults at its end.
    auto set = [](uint8_t* out, const std::string& text) {
        out[0] = uint8_t(text.size());
        std::memcpy(out + 1, text.data(), text.size());
    };
    set(TheWebSettings().soapServiceName, "Svc");
    set(TheWebSettings().soapNamespace, "urn:a&b");
    // Both forms are made from the same registry and settings, so the loop below can hold them to
    // the same rules before the differences are checked.
    const std::string rpc = WsdlDocumentText(false, "http://h:1");
    const std::string doc = WsdlDocumentText(true, "http://h:1");
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (const std::string* d : { &rpc, &doc }) {
        const std::string& w = *d;
        EXPECT_EQ(count(w, "<complexType name=\"ArrayOfint\""), 1u) << w;
        EXPECT_EQ(count(w, "<portType name=\"Svc"), 1u) << w;
        EXPECT_NE(w.find("targetNamespace=\"urn:a&amp;b\""), std::string::npos) << w;
        // A method with an unusable name does not spoil the document: the others are still
        // described, and a note names the one left out.
        EXPECT_NE(w.find("The method \"2bad\" could not be published"), std::string::npos) << w;
        // The search starts with the quote, so it also catches longer names built from this one,
        // such as a message "OfferedRequest".
        EXPECT_EQ(w.find("\"Offered"), std::string::npos) << "not in the WSDL";
        // Two of the four methods are described: "2bad" is refused and "Offered" is left out.
        EXPECT_EQ(count(w, "<documentation>no documentation is available</documentation>"), 2u) << w;
        EXPECT_EQ(w.substr(w.size() - 15), "</definitions>\n");
    }
    // In the RPC form a part refers to a type directly. In the document form it refers to an
    // element declared in the schema, so that form needs "Total" and "TotalResponse" as elements.
    EXPECT_NE(rpc.find("\t\t<part name=\"values\" type=\"tns:ArrayOfint\"/>\n"), std::string::npos) << rpc;
    EXPECT_NE(rpc.find("\t\t<part name=\"sum\" type=\"xsd:float\"/>\n"), std::string::npos) << rpc;
    EXPECT_NE(rpc.find("style=\"rpc\""), std::string::npos);
    EXPECT_NE(rpc.find("<soap:address location=\"http://h:1/7QSOAP/\"/>"), std::string::npos) << rpc;
    EXPECT_NE(rpc.find("wsdl:arrayType=\"xsd:int[]\""), std::string::npos) << rpc;
    EXPECT_NE(doc.find("<element name=\"Total\"> <complexType> <sequence>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<element name=\"TotalResponse\">"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("<element name=\"Quiet\">"), std::string::npos) << "no arguments, no element";
    EXPECT_NE(doc.find("<part name=\"SevenQ_ArgIn\" element=\"tns:Total\"/>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<soap:address location=\"http://h:1/7QSOAP/DOC\"/>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("use=\"literal\""), std::string::npos);

    // Nothing published: the comment, and no port type.
    DeleteProcInfoManager();
    // The fixture's method list is emptied along with the registry, so neither still holds a
    // method to describe.
    fMethods.clear();
    const std::string empty = WsdlDocumentText(false, "http://h:1");
    EXPECT_NE(empty.find("<!-- Sorry, no methods have been published on this server -->"), std::string::npos);
    EXPECT_EQ(empty.find("<portType"), std::string::npos);
    set(TheWebSettings().soapServiceName, kWebDefaultServiceName);
    set(TheWebSettings().soapNamespace, kWebDefaultNamespace);
}

TEST_F(SoapServerTest, TheWsdlAnswerFollowsTheRequestVersion)
{
    Publish("Quiet", {}, {});
    MakeRegistry();
    for (const char* version : { "HTTP/1.0", "HTTP/1.1" }) {
        // Only a head is parsed, then WriteWsdl is called directly. The answer must repeat the
        // request's HTTP version in its status line.
        ASSERT_TRUE(Parse(std::string("GET /7QWSDL ") + version + "\r\nHost: example.org\r\n\r\n"));
        webtest::Capture().sent.clear();
        // Cleared in each round, so the 1 checked at the end of the round comes from this call and
        // not from the one before.
        m_web->responseSent = 0;
        EXPECT_EQ(WriteWsdl(), 0);
        const std::string answer = webtest::Capture().sent;
        EXPECT_EQ(answer.rfind(std::string(version) + " 200 OK\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.find("Content-Length: " + std::to_string(Body(answer).size()) + "\r\n"), std::string::npos);
        EXPECT_NE(answer.find("Pragma: no-cache\r\n"), std::string::npos);
        EXPECT_EQ(m_web->responseSent, 1);
    }
}

} // namespace
