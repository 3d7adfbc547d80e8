// The SOAP client: the envelopes it writes for each kind of parameter, the calls it
// makes to a service on loopback (results and faults into process variables,
// redirects, statuses, unreachable services), the errors 9910 to 9914 with their
// messages, and the XML Schema texts of the values.
#include "net/transport/SoapClient.h"

#include "framework/text/TextCompare.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "net/transport/HttpClient.h"
#include "net/transport/NetBufferPool.h"
#include "net/transport/XsdText.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlClosedParser.h"
#include "toolbox/Memory.h"

#include "tests/net/transport/LoopbackHarness.h"
#include "tests/net/transport/OutsideProgram.h"
#include "tests/net/transport/ScriptedHttpPeer.h"
#include "tests/net/xml/XmlFixture.h"

#include <xercesc/dom/DOM.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::ScriptedHttpPeer;

// Compared with rfind(kEnvelopeHead, 0), so the declaration and the opening of the root element
// must be the very first bytes sent. The text stops at the element's name because the attributes
// after it change with the SOAP version and are checked apart.
const char* const kEnvelopeHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SOAP-ENV:Envelope";

// Builds one whole HTTP response. Content-Length is counted from the body in bytes, so an empty
// body is announced as 0 and UTF-8 text counts more than its characters. The extra text goes in
// between the headers as it stands, so each header in it must bring its own line end, as the
// Location header of the redirect case does.
std::string Answer(int status, const std::string& reason, const std::string& body, const std::string& extra = "")
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: text/xml\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Wraps a body in a SOAP 1.1 envelope that already declares the prefixes S, xsi, xsd and E, so the
// inner text may use xsi:type or E:arrayType freely. The prefix m is not among them: the inner
// text has to declare it on the method's element.
std::string Envelope11(const std::string& inner)
{
    return "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:E=\"http://schemas.xmlsoap.org/soap/encoding/\"><S:Body>" +
           inner + "</S:Body></S:Envelope>";
}

// Runs each test against the client of the current process and the shared language state:
// parameters and results pass through process variables, and errors are read back from the client,
// from the OK variable and from the code kept for the error method. Since all of this outlives a
// single call, it is reset on both sides of a test.
class SoapClientTest : public nettest::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        BuildDefaultCompareTables();
        // Clears the OK variable and the handler code that an earlier test may have left, so that
        // a value seen later comes from the call under test.
        CurrentLanguageProcess() = LanguageProcessState {};
        // Raised codes wait for an error method instead of showing the dialog.
        CurrentLanguageProcess().handlerInstalled = true;
        // The proxy settings are global to the program and other tests change them, so the
        // defaults are put back before any connection is made.
        TheProxySettings() = ProxySettings {};
    }
    void TearDown() override
    {
        // The client keeps its options, last error and results from call to call, so it is deleted
        // here; a version or header set by one test would otherwise shape the next one's envelope.
        // The base fixture is torn down last, after all that was built on top of it.
        DeleteSoapClient(CurrentProcessNumber());
        DestroyXmlManager();
        ReleaseLanguageGlobals();
        CurrentLanguageProcess() = LanguageProcessState {};
        ComponentFixture::TearDown();
    }

    // Makes a reference from a name and a scope, without the value. The variable therefore has to
    // be set through SetVar before the client reads it, and a result written through the reference
    // is looked up again by name with Var.
    static VariableRef Ref(const char* name, uint8_t scope = kScopeProcess)
    {
        return MakeVariableRef(PString(name), -1, scope, 0);
    }
    static void SetVar(const char* name, LanguageValueRecord v) { SetProcessVariable(PString(name), v); }
    static LanguageValueRecord Var(const char* name)
    {
        LanguageValueRecord v;
        GetProcessVariable(PString(name), v);
        return v;
    }
    // Copies the bytes of a text or a blob, which keep their handle and length under different
    // accessors. The length comes from the record and not from the handle. A null handle, an empty
    // one and a count of zero all give an empty string, so a caller cannot tell them apart. Text
    // stays in Mac Roman: an e-acute is the single byte 8E.
    static std::string TextOf(const LanguageValue& v)
    {
        Handle h = v.type == kLvBlob ? v.DataHandle() : v.TextHandle();
        const int32_t n = v.type == kLvBlob ? v.DataSize() : v.TextCount();
        return h && *h && n > 0 ? std::string(*h, size_t(n)) : std::string();
    }
    static int16_t Ok() { return CurrentLanguageProcess().okCode; }
    // Reads one item of information about the last call as text. The caller owns the handle that
    // GetInfo returns, so it is disposed of once its bytes are copied; a null handle reads as an
    // empty string. In these tests kind 0 is the error code, 1 the detail of the error, 2 the HTTP
    // status and 3 the side a fault is blamed on.
    static std::string Info(SoapClient& c, int16_t kind)
    {
        Handle h = c.GetInfo(kind);
        std::string s = h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
        if (h)
            TbHandleDispose(h);
        return s;
    }
    // The envelope of the declared parameters, as sent.
    static std::string EnvelopeOf(SoapClient& c, const char* method = "Add", const char* ns = "urn:calc")
    {
        Net_BufferPool chain;
        chain.AddTextSegment(false);
        EXPECT_EQ(c.BuildEnvelope(method, ns, chain), 0);
        std::string bytes;
        // The chain hands over its bytes in order and possibly in several pieces, so they are
        // joined before anything is searched; otherwise an expected string could be split between
        // two segments. Nothing goes over the network here, and the declared parameters stay
        // declared.
        chain.SendSegments([&](const void* data, int32_t length) {
            bytes.append(static_cast<const char*>(data), size_t(length));
            return 0;
        });
        return bytes;
    }
    // Calls the scripted peer on its own port, always with the namespace urn:calc. The peer must
    // have been given its answers with Serve() beforehand, except where the call is expected to
    // fail before it connects.
    int16_t CallPeer(SoapClient& c, ScriptedHttpPeer& peer, const char* method = "Add", int16_t mode = 0,
                     const char* action = "urn:calc#Add")
    {
        const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/soap";
        return c.Call(PString(url), PString(action), PString(method), PString("urn:calc"), mode);
    }

    xmltest::ProgramResources resources; // 'STR#' 94
};

// A user name and password never go in the clear: to an http address the call sends
// nothing and fails as a connection that cannot be made; the credentials are gone
// after it, so the next call goes out without them.
TEST_F(SoapClientTest, CredentialsAreNeverSentToAPlainHttpAddress)
{
    SoapClient& c = CurrentSoapClient();
    // A listener that is never served: a connection would wait in its queue.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // The port stays zero, so bind() picks a free one and getsockname() below reads back which it
    // was. A fixed port could collide with another program or a parallel test run.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    c.SetAuthentication(PString("user"), PString("pw"));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/soap";
    EXPECT_NE(c.Call(PString(url), PString("urn:calc#Add"), PString("Add"), PString("urn:calc"), 0), 0);
    EXPECT_EQ(c.ErrorCode(), kSoapErrConnection);
    EXPECT_EQ(Ok(), 0);
    // The kernel completes a loopback connection without waiting for accept(), so even one that
    // was opened and dropped again would be found here. As the socket is non-blocking, an empty
    // queue returns -1 at once instead of hanging the test.
    const int connection = accept(listener, nullptr, nullptr);
    EXPECT_LT(connection, 0) << "no connection was even made";
    if (connection >= 0)
        close(connection);
    close(listener);

    // The second call uses the same client with no new SetAuthentication. Its success shows that
    // the refused call left nothing behind that blocks the next, and the missing Authorization
    // header shows that the name and password did not carry over.
    ScriptedHttpPeer next;
    next.Serve({ Answer(200, "OK", Envelope11("<m:AddResponse xmlns:m=\"urn:calc\"/>")) });
    EXPECT_EQ(CallPeer(c, next), 0);
    EXPECT_EQ(next.Received().find("Authorization"), std::string::npos) << next.Received();
}

// Declares one parameter per case, builds the envelope without sending it and looks for the exact
// element, then checks the parts shared by all cases: the head, the namespace of the version, the
// method's element and the closing tags.
TEST_F(SoapClientTest, EnvelopesOfEachParameterKind)
{
    SoapClient& c = CurrentSoapClient();
    LanguageValueRecord ints = MakeUndefined();
    ASSERT_TRUE(DeclareArray(ints, kLvLong, 3, true, 0, true));
    // Elements are numbered from 1 in the language but from 0 in the envelope: elements 1, 2 and 3
    // hold 10, 20 and 30 and come out as item0, item1 and item2 in version 0.
    for (int32_t i = 1; i <= 3; ++i) {
        LanguageValueRecord v = MakeLong(i * 10);
        SetArrayElementAt(ints, i, -1, v);
    }
    SetVar("aInts", ints);
    SetVar("vYes", MakeBoolean(true));
    SetVar("vNo", MakeBoolean(false));
    LanguageValueRecord blob;
    blob.type = kLvBlob;
    Handle bytes = TbHandleNew(3);
    std::memcpy(*bytes, "\x01\x02\xFF", 3);
    // The record carries its own size beside the handle, and both must be set for the blob to be
    // read whole. The bytes 01 02 FF split into the six-bit groups 0, 16, 11 and 63, which is the
    // AQL/ expected below.
    blob.Set<int32_t>(kLvDataSize, 3);
    blob.SetHandle(kLvDataHandle, bytes);
    SetVar("vBlob", blob);
    SetVar("vText", MakeTextFromPString(PString("a<b & \x8E"))); // Mac Roman e-acute
    SetVar("vReal", MakeReal(1.5));
    // The arguments are day, month, year, so this is the second of January. The schema text turns
    // them round to 2021-01-02; a mix-up of day and month would show as 2021-02-01.
    SetVar("vDate", MakeDate(2, 1, 2021));

    // A null typeName lets the client take the schema type from the value, while a given one
    // replaces it: vReal goes out as xsd:float, or as xsd:decimal when asked. Version 0 writes
    // arrays with arrayType="xsd:int[3]" and numbered items, version 1 with itemType, arraySize
    // and items that all have the same name.
    struct Case {
        const char* var;
        const char* name;
        const char* typeName;
        int16_t version;
        std::vector<std::string> expected;
    } cases[] = {
        { "aInts", "list", nullptr, 0,
          { "<list SOAP-ENC:arrayType=\"xsd:int[3]\">\n\t<item0>10</item0>\n\t<item1>20</item1>\n\t<item2>30</item2>\n"
            "</list>\n" } },
        { "aInts", "list", nullptr, 1,
          { "<list SOAP-ENC:itemType=\"xsd:int\" SOAP-ENC:arraySize=\"3\">\n\t<item>10</item>\n\t<item>20</item>\n"
            "\t<item>30</item>\n</list>\n" } },
        { "vYes", "flag", nullptr, 0, { "<flag xsi:type=\"xsd:boolean\">1</flag>\n" } },
        { "vNo", "flag", nullptr, 0, { "<flag xsi:type=\"xsd:boolean\">0</flag>\n" } },
        { "vBlob", "data", nullptr, 0, { "<data xsi:type=\"xsd:base64Binary\">AQL/</data>\n" } },
        { "vText", "t", nullptr, 0, { "<t xsi:type=\"xsd:string\">a&lt;b &amp; \xC3\xA9</t>\n" } },
        { "vReal", "r", nullptr, 0, { "<r xsi:type=\"xsd:float\">1.5</r>\n" } },
        { "vDate", "d", nullptr, 0, { "<d xsi:type=\"xsd:date\">2021-01-02</d>\n" } },
        { "vReal", "r", "decimal", 0, { "<r xsi:type=\"xsd:decimal\">1.5</r>\n" } },
        { "vYes", "", nullptr, 0, { "< xsi:type=\"xsd:boolean\">1</>\n" } },
    };
    for (const Case& k : cases) {
        c.SetOption(kSoapOptionVersion, std::to_string(k.version));
        // The temporary PString that holds the type name lives until the end of this statement, so
        // the pointer passed here is good during AddParameter and not after it, although the
        // envelope is built later.
        EXPECT_EQ(c.AddParameter(PString(k.name), Ref(k.var), k.typeName ? PString(k.typeName).s : nullptr), 0);
        const std::string env = EnvelopeOf(c);
        // Searching backwards from position 0 can match at the start and nowhere else, which makes
        // this a test for a prefix. The same form is used on messages and requests further down.
        EXPECT_EQ(env.rfind(kEnvelopeHead, 0), 0u) << k.var;
        for (const std::string& e : k.expected)
            EXPECT_NE(env.find(e), std::string::npos) << k.var << " v" << k.version << ":\n" << env;
        const std::string ns = k.version == 0 ? "http://schemas.xmlsoap.org/soap/envelope/"
                                              : "http://www.w3.org/2003/05/soap-envelope";
        EXPECT_NE(env.find("xmlns:SOAP-ENV=\"" + ns + "\""), std::string::npos);
        EXPECT_NE(env.find("<SOAP-ENV:Body>\n<mns:Add xmlns:mns=\"urn:calc\">\n"), std::string::npos);
        const std::string end = "</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>";
        EXPECT_EQ(env.substr(env.size() - end.size()), end);
        // Parameters last until a call; the next case starts afresh.
        c.Call(PString("http://127.0.0.1:99999/"), PString(""), PString("x"), PString(""), 0);
    }
    // A value with no schema type: told (9914), and its element goes on without one.
    LanguageValueRecord picture;
    // The type alone is set, with no data, because the lookup of a schema type goes by the value's
    // type. A picture is one for which XsdTypeName can return null.
    picture.type = kLvPicture;
    SetVar("vPicture", picture);
    c.SetOption(kSoapOptionVersion, "0");
    c.AddParameter(PString("p"), Ref("vPicture"), nullptr);
    const std::string untyped = EnvelopeOf(c);
    EXPECT_NE(untyped.find("<p></p>\n"), std::string::npos) << untyped;
    // The error does not stop the envelope: EnvelopeOf has already checked that BuildEnvelope
    // returned 0, and the code 9914 is left on the client beside a complete text.
    EXPECT_EQ(c.ErrorCode(), kSoapErrClient);
    EXPECT_EQ(c.Message(), "No XML Schema type is known for the value of the parameter : p");
    // A call made just to drop the declared picture. Port 99999 is beyond the 16-bit range, so no
    // service can be reached, but a failed call uses up the parameters as a successful one does.
    c.Call(PString("http://127.0.0.1:99999/"), PString(""), PString("x"), PString(""), 0);

    // The SOAP 1.1 envelope's attributes come in their order.
    c.SetOption(kSoapOptionVersion, "0");
    EXPECT_NE(EnvelopeOf(c).find("<SOAP-ENV:Envelope SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/"
                                 "encoding/\" xmlns:SOAP-ENV="),
              std::string::npos);
}

// Covers XML that is put into the envelope as markup and not escaped as text: first an element of
// an open document as the header, then two parameters in document mode, where no element named
// after the method surrounds them.
TEST_F(SoapClientTest, XmlByElementReferenceGoesInAsItIs)
{
    namespace xc = xercesc;
    // Xerces has to be initialised before its registry can be asked for an implementation, and the
    // manager has to exist before AddDocument can register the document. TearDown destroys the
    // manager.
    ASSERT_TRUE(XmlLibraryReady());
    MakeNewXmlManager();
    xc::DOMImplementation* core = xc::DOMImplementationRegistry::getDOMImplementation(u"Core");
    xc::DOMDocument* doc = core->createDocument(u"urn:h", u"h:Auth", nullptr);
    doc->getDocumentElement()->setTextContent(u"caf\u00e9");
    XML7QDoc* d = XmlManager().AddDocument(nullptr, doc, doc->getDocumentElement(), nullptr, true);
    ASSERT_NE(d, nullptr);
    // The reference is a text of 16 characters that stands for the element. It can be passed as an
    // option or kept in a text variable, and the client finds the element from it.
    const std::string ref = ElementRefText(d, doc->getDocumentElement());
    ASSERT_EQ(ref.size(), 16u);

    SoapClient& c = CurrentSoapClient();
    c.SetOption(kSoapOptionHeader, ref);
    const std::string env = EnvelopeOf(c);
    // Each search starts from the hit of the one before, so together they prove the order: the
    // header opens, the element follows, and its text comes after that. Separate searches from the
    // start would accept the element anywhere in the envelope.
    const size_t header = env.find("<SOAP-ENV:Header>\n");
    ASSERT_NE(header, std::string::npos) << env;
    const size_t element = env.find("<h:Auth", header);
    ASSERT_NE(element, std::string::npos) << env;
    // An XML declaration is allowed at the very start of a document and nowhere else. One brought
    // along with the element would make the whole envelope malformed.
    EXPECT_EQ(env.find("<?xml", header), std::string::npos);
    // UTF-8 once: not converted a second time.
    EXPECT_NE(env.find("caf\xC3\xA9</h:Auth>", element), std::string::npos) << env;
    EXPECT_NE(env.find("</SOAP-ENV:Header>\n<SOAP-ENV:Body>"), std::string::npos);

    // Document mode: an element reference or the parameter's own XML, unnamed.
    c.SetOption(kSoapOptionHeader, "");
    SetVar("vRef", MakeTextFromPString(PString(ref)));
    // This text begins with its own declaration, which must be gone from the request: the expected
    // bytes run straight from the end of h:Auth to the start of m:Op.
    SetVar("vXml", MakeTextFromPString(PString("<?xml version=\"1.0\"?><m:Op xmlns:m=\"urn:x\"/>")));
    ScriptedHttpPeer peer;
    peer.Serve({ Answer(200, "OK", Envelope11("<r/>")) });
    c.AddParameter(PString(""), Ref("vRef"), nullptr);
    c.AddParameter(PString(""), Ref("vXml"), nullptr);
    // In document mode the name Op is still passed, but it makes no mns element. The two
    // parameters stand directly in the body, in the order in which they were declared.
    EXPECT_EQ(CallPeer(c, peer, "Op", kSoapDocument), 0);
    const std::string sent = peer.Received();
    EXPECT_NE(sent.find("<SOAP-ENV:Body>\n<h:Auth"), std::string::npos) << sent;
    EXPECT_NE(sent.find("</h:Auth><m:Op xmlns:m=\"urn:x\"/></SOAP-ENV:Body>"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("<mns:"), std::string::npos);
}

TEST_F(SoapClientTest, ACallReadsResultsIntoVariables)
{
    SoapClient& c = CurrentSoapClient();
    SetVar("vA", MakeLong(2));
    SetVar("vSum", MakeLong(0));
    SetVar("vWho", MakeTextFromPString(PString("")));
    SetVar("vList", MakeUndefined());
    // Longer than the 32767 characters that a text variable receives, so that reading it back
    // shows the cut: 40000 come in and 32767 are kept, without an error.
    const std::string longText(40000, 'x');
    ScriptedHttpPeer peer;
    peer.Serve({ Answer(200, "OK",
                        Envelope11("<m:AddResponse xmlns:m=\"urn:calc\"><Result xsi:type=\"xsd:int\">42</Result>"
                                   "<Who xsi:type=\"xsd:string\">caf\xC3\xA9</Who><Long>" +
                                   longText +
                                   "</Long><Items E:arrayType=\"xsd:string[2]\"><item>a</item><item>b</item></Items>"
                                   "</m:AddResponse>")) });
    c.AddParameter(PString("a"), Ref("vA"), nullptr);
    EXPECT_EQ(CallPeer(c, peer), 0);
    EXPECT_EQ(Ok(), 1);
    const std::string sent = peer.Received();
    EXPECT_EQ(sent.rfind("POST /soap HTTP/1.1\r\n", 0), 0u);
    // SOAP 1.1 carries the action in a header of its own, within quotes. Version 1.2 moves it into
    // the content type, as the test of that version checks.
    EXPECT_NE(sent.find("SoapAction: \"urn:calc#Add\"\r\n"), std::string::npos);
    EXPECT_NE(sent.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(sent.find("<a xsi:type=\"xsd:int\">2</a>"), std::string::npos);
    EXPECT_EQ(c.HttpStatus(), 200);
    EXPECT_EQ(Info(c, 2), "200");
    // A finished call uses up its parameters, so the next one has to declare its own again.
    // Results last longer and can be read several times and in any order.
    EXPECT_TRUE(c.Parameters().empty());

    c.GetResult(Ref("vSum"), "result", false);
    EXPECT_EQ(Ok(), 1);
    EXPECT_EQ(Var("vSum").Long(), 42);
    c.GetResult(Ref("vWho"), "WHO", false); // names compare without regard to case
    // The answer held the two UTF-8 bytes C3 A9 and the variable holds the one Mac Roman byte 8E,
    // so the text was converted on its way in.
    EXPECT_EQ(TextOf(Var("vWho")), "caf\x8E");
    c.GetResult(Ref("vWho"), "long", false);
    EXPECT_EQ(TextOf(Var("vWho")).size(), 32767u);
    c.GetResult(Ref("vList"), "items", false);
    const LanguageValueRecord list = Var("vList");
    // The variable was undefined before. The declared type xsd:string[2] makes it a text array of
    // two elements, the second of which is read back as b.
    ASSERT_EQ(list.type, kLvTextArray);
    ASSERT_EQ(list.ArrayCount(), 2);
    LanguageValueRecord second;
    GetArrayElement(list, 2, -1, true, second);
    EXPECT_EQ(TextOf(second), "b");
    ClearValue(second);
    // An array result cannot go into a local; an unknown name is no result.
    c.GetResult(Ref("vLocal", kScopeLocal), "items", false);
    EXPECT_EQ(c.ErrorCode(), kSoapErrClient);
    EXPECT_EQ(c.Message().rfind("An array result cannot be stored in a local variable : ", 0), 0u) << c.Message();
    c.GetResult(Ref("vSum"), "nothing", false);
    EXPECT_EQ(c.ErrorCode(), kSoapErrClient);
    EXPECT_EQ(Ok(), 0);
    // Kind 0 gives the code as decimal text; 9914 is the same value that ErrorCode() returns as
    // kSoapErrClient.
    EXPECT_EQ(Info(c, 0), "9914");
    // Without a name the first result, and it drops them all.
    c.GetResult(Ref("vSum"), nullptr, true);
    EXPECT_EQ(Var("vSum").Long(), 42);
    c.GetResult(Ref("vSum"), "result", false);
    EXPECT_EQ(c.ErrorCode(), kSoapErrClient);
}

TEST_F(SoapClientTest, FaultsStatusesAndUnreachableServices)
{
    SoapClient& c = CurrentSoapClient();
    const std::string fault =
        Envelope11("<S:Fault><faultcode>S:Client</faultcode><faultstring>Bad input</faultstring></S:Fault>");
    // A null info1 means that kind 1 must repeat the whole message; a fault gives its own text
    // there instead. messageStart is compared as a beginning, so a case may leave out details such
    // as a column. An empty info3 says that no fault was received, even if the status was 500.
    struct Case {
        const char* what;
        std::string answer;
        int16_t code;
        const char* messageStart;
        const char* info1;
        const char* info3;
    } cases[] = {
        { "fault", Answer(500, "Internal Server Error", fault), kSoapErrFault,
          "The web service answered with a SOAP fault : Bad input", "Bad input", "Client Fault" },
        { "fault with 200", Answer(200, "OK", fault), kSoapErrFault, "The web service answered with a SOAP fault",
          "Bad input", "Client Fault" },
        { "500 without a fault", Answer(500, "Internal Server Error", "<html>oops</html>"), kSoapErrStatus,
          "The web service answered with an unexpected HTTP status : <html>oops</html>", nullptr, "" },
        { "redirect", Answer(302, "Found", "", "Location: http://127.0.0.1:1/moved\r\n"), kSoapErrStatus,
          "The web service moved to another address : http://127.0.0.1:1/moved", nullptr, "" },
        { "other status", Answer(404, "Not Found", "no"), kSoapErrStatus,
          "The web service answered with an unexpected HTTP status : HTTP/1.1 404 Not Found", nullptr, "" },
        { "not XML", Answer(200, "OK", "<a><b></a>"), kSoapErrParse,
          "The answer of the web service could not be read : error at line 1", nullptr, "" },
        { "struct", Answer(200, "OK", Envelope11("<m:r xmlns:m=\"u\"><s><x><y>1</y></x></s></m:r>")), kSoapErrParse,
          "The answer of the web service could not be read : Struct and bidimensionnals", nullptr, "" },
        { "closed without a word", "", kSoapErrConnection, "The connection to the web service failed : 127.0.0.1",
          nullptr, "" },
    };
    for (const Case& k : cases) {
        // A value that no answer contains, set again for each case. If it is still 7 after
        // GetResult, the failed call left no result that could be stored.
        SetVar("vOut", MakeLong(7));
        ScriptedHttpPeer peer;
        peer.Serve({ k.answer });
        EXPECT_NE(CallPeer(c, peer), 0) << k.what;
        peer.Received();
        EXPECT_EQ(Ok(), 0) << k.what;
        EXPECT_EQ(c.ErrorCode(), k.code) << k.what;
        // The code also has to reach the language's error handling and not just the client. This
        // works without a dialog because SetUp marked an error method as installed.
        EXPECT_EQ(CurrentLanguageProcess().handlerCode, k.code) << k.what;
        EXPECT_EQ(c.Message().rfind(k.messageStart, 0), 0u) << k.what << ": " << c.Message();
        EXPECT_EQ(Info(c, 1), k.info1 ? std::string(k.info1) : c.Message()) << k.what;
        EXPECT_EQ(Info(c, 3), k.info3) << k.what;
        // After a fault the variable is left as it is.
        c.GetResult(Ref("vOut"), "result", false);
        EXPECT_EQ(Var("vOut").Long(), 7) << k.what;
    }
    // Unresolved address, refused connection, invalid method name (nothing sent).
    EXPECT_NE(c.Call(PString("http://127.0.0.1:99999/s"), PString(""), PString("Op"), PString(""), 0), 0);
    EXPECT_EQ(c.ErrorCode(), kSoapErrConnection);
    // The port is out of range, so the failure is reported as an address that was not found, while
    // the refused port below is a failed connection. Both messages name the host without port or
    // path.
    EXPECT_EQ(c.Message(), "The address of the web service could not be found : 127.0.0.1");
    // Borrows a port that was free a moment ago: the peer is destroyed at the end of the block,
    // and a connection to its port is then refused.
    uint16_t closed = 0;
    {
        ScriptedHttpPeer gone;
        closed = gone.Port();
    }
    EXPECT_NE(c.Call(PString("http://127.0.0.1:" + std::to_string(closed) + "/s"), PString(""), PString("Op"),
                     PString(""), 0),
              0);
    EXPECT_EQ(c.Message(), "The connection to the web service failed : 127.0.0.1");
    // This peer is given no answers, since the call must fail before it connects: an XML name
    // cannot begin with a digit. The declared parameter is used up even so.
    ScriptedHttpPeer silent;
    SetVar("vA", MakeLong(1));
    c.AddParameter(PString("a"), Ref("vA"), nullptr);
    EXPECT_NE(CallPeer(c, silent, "1Add"), 0);
    EXPECT_EQ(c.ErrorCode(), kSoapErrClient);
    EXPECT_EQ(c.Message(), "The name is not a valid XML name : 1Add");
    EXPECT_TRUE(c.Parameters().empty());
    EXPECT_EQ(c.AddParameter(PString("2bad"), Ref("vA"), nullptr), 1);
    EXPECT_EQ(c.ErrorCode(), kSoapErrClient);
    EXPECT_EQ(Ok(), 0);
}

// Checks what changes with version 1.2 on the wire, and the mode in which the content of the body
// is kept as XML text and not split into named results.
TEST_F(SoapClientTest, SoapTwelveAndTheRawResult)
{
    SoapClient& c = CurrentSoapClient();
    c.SetOption(kSoapOptionVersion, "1");
    // Options are set as text; the timeout is turned into the number 30.
    c.SetOption(kSoapOptionTimeout, "30");
    EXPECT_EQ(c.Timeout(), 30);
    const std::string body = "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://www.w3.org/2003/05/soap-envelope\">"
                             "<S:Body><m:R xmlns:m=\"urn:x\"><v>1</v></m:R></S:Body></S:Envelope>";
    ScriptedHttpPeer peer;
    peer.Serve({ Answer(200, "OK", body) });
    EXPECT_EQ(CallPeer(c, peer, "Op", kSoapRawResult, "urn:x#Op"), 0);
    const std::string sent = peer.Received();
    EXPECT_NE(sent.find("Content-Type: application/soap+xml; action=urn:x#Op\r\n"), std::string::npos);
    EXPECT_EQ(sent.find("SoapAction"), std::string::npos);
    SetVar("vRaw", MakeTextFromPString(PString("")));
    // Without a name this gives the raw text. It begins inside the body, so the method's element
    // is there with its namespace and the envelope around it is not.
    c.GetResult(Ref("vRaw"), nullptr, false);
    const std::string raw = TextOf(Var("vRaw"));
    EXPECT_NE(raw.find("<m:R xmlns:m=\"urn:x\"><v>1</v></m:R>"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("Body"), std::string::npos);
}

TEST(XsdText, ValuesAsTextAndBack)
{
    xmltest::ProgramResources resources; // the time separator
    struct Case {
        LanguageValueRecord value;
        const char* text;
    } cases[] = {
        { MakeReal(-2.25), "-2.25" }, { MakeInteger(-7), "-7" }, { MakeLong(123456), "123456" },
        { MakeDate(9, 3, 2024), "2024-03-09" }, { MakeDate(0, 0, 0), "0000-00-00" }, { MakeBoolean(true), "1" },
        { MakeUndefined(), "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XsdTextOf(c.value), c.text) << int(c.value.type);
        if (c.value.type == kLvUndefined)
            continue;
        // The round trip compares texts and not records, so a value passes if it is written the
        // same way after being read back. The zero date 0000-00-00 has to survive this as well.
        LanguageValueRecord back;
        ASSERT_TRUE(ParseXsdText(c.text, c.value.type, back));
        EXPECT_EQ(XsdTextOf(back), c.text);
        ClearValue(back);
    }
    // 3661 seconds are one hour, one minute and one second. The offset from UTC follows and
    // depends on the machine's time zone, so no more than its sign is checked.
    const std::string time = XsdTextOf(MakeTime(3661));
    EXPECT_EQ(time.substr(0, 8), "01:01:01");
    EXPECT_TRUE(time[8] == '+' || time[8] == '-') << time;
    // Reading a boolean does not fail on odd text: 0, false, False and FALSE give false, and the
    // other texts here give true, among them fALSE and the empty string.
    struct Bool {
        const char* text;
        bool value;
    } bools[] = { { "0", false }, { "1", true }, { "x", true }, { "false", false }, { "FALSE", false },
                  { "False", false }, { "fALSE", true }, { "true", true }, { "", true } };
    for (const Bool& b : bools) {
        LanguageValueRecord v;
        ParseXsdText(b.text, kLvBoolean, v);
        EXPECT_EQ(v.Boolean(), b.value) << b.text;
    }
    // The date is taken from the first ten characters. The time and the Z after it are ignored, so
    // the day does not move with the local time zone.
    LanguageValueRecord d;
    ParseXsdText("2020-12-31T23:59:59Z", kLvDate, d);
    EXPECT_EQ(XsdTextOf(d), "2020-12-31");
    // Characters that are not digits are passed over, so 1, 2 and 3 are read as 123. With two
    // minus signs the result is positive, while the -7 above keeps its sign.
    LanguageValueRecord n;
    ParseXsdText("-1-2x3", kLvLong, n);
    EXPECT_EQ(n.Long(), 123);
    LanguageValueRecord fixed;
    // The last argument is the length of the fixed string: with 3, abcdef is cut to abc.
    ParseXsdText("abcdef", kLvFixedString, fixed, 3);
    EXPECT_EQ(XsdTextOf(fixed), "abc");
    // The second argument changes the answer for some types: a blob is base64Binary with 1 and
    // string with 2, and a picture has no name with 1 but is a string with 0.
    struct Name {
        uint8_t type;
        int16_t forArray;
        const char* name;
    } names[] = { { kLvReal, 1, "float" },       { kLvLongArray, 1, "int" },  { kLvLong8, 1, "int" },
                  { kLvTime, 1, "time" },        { kLvBlob, 1, "base64Binary" }, { kLvBlob, 2, "string" },
                  { kLvUndefined, 1, "string" }, { kLvPicture, 1, nullptr }, { kLvPicture, 0, "string" } };
    for (const Name& x : names) {
        const char* got = XsdTypeName(x.type, x.forArray);
        // Compares whether each side is null before the texts, because a null is an expected
        // answer here and the string comparison needs two real ones.
        EXPECT_EQ(got == nullptr, x.name == nullptr) << int(x.type);
        if (got && x.name) {
            EXPECT_STREQ(got, x.name);
        }
    }
}

} // namespace

namespace {

// A real SOAP 1.1 service made with gSOAP, on loopback: a result and a fault.
TEST_F(SoapClientTest, ARealServiceAnswersAndFaults)
{
#ifndef SEVENQ_SOAP_CALC_SERVICE
    // Without the service the test fails and is not skipped, so a build that lacks gSOAP is
    // noticed.
    FAIL() << "the gSOAP test service was not built: scripts/setup installs gsoap and libgsoap-dev";
#else
    nettest::OutsideProgram service({ SEVENQ_SOAP_CALC_SERVICE, "3" });
    ASSERT_TRUE(service.Started());
    // The service prints the port it listens on as its first line. Waiting for that line also
    // makes sure that the call does not come too early.
    const std::string port = service.ReadLine();
    ASSERT_FALSE(port.empty());
    const std::string url = "http://127.0.0.1:" + port + "/calc";
    SoapClient& c = CurrentSoapClient();

    SetVar("vA", MakeLong(2));
    SetVar("vB", MakeLong(40));
    SetVar("vSum", MakeLong(0));
    c.AddParameter(PString("a"), Ref("vA"), nullptr);
    c.AddParameter(PString("b"), Ref("vB"), nullptr);
    EXPECT_EQ(c.Call(PString(url), PString(""), PString("add"), PString("urn:calc"), 0), 0) << c.Message();
    EXPECT_EQ(Ok(), 1);
    c.GetResult(Ref("vSum"), "result", false);
    EXPECT_EQ(Var("vSum").Long(), 42);

    // The text has an accent and two characters that XML reserves, so it returns unchanged just if
    // conversion and escaping are undone in both directions.
    SetVar("vText", MakeTextFromPString(PString("caf\x8E & <tea>")));
    SetVar("vBack", MakeTextFromPString(PString("")));
    c.AddParameter(PString("text"), Ref("vText"), nullptr);
    EXPECT_EQ(c.Call(PString(url), PString(""), PString("echo"), PString("urn:calc"), 0), 0) << c.Message();
    c.GetResult(Ref("vBack"), "result", false);
    EXPECT_EQ(TextOf(Var("vBack")), "caf\x8E & <tea>");

    // The echo call used up the parameter, so it is declared once more even though the variable
    // still holds the same text.
    c.AddParameter(PString("text"), Ref("vText"), nullptr);
    EXPECT_NE(c.Call(PString(url), PString(""), PString("fail"), PString("urn:calc"), 0), 0);
    EXPECT_EQ(c.ErrorCode(), kSoapErrFault);
    EXPECT_EQ(c.HttpStatus(), 500);
    EXPECT_EQ(Info(c, 3), "Client Fault");
    EXPECT_EQ(Info(c, 1), "caf\x8E & <tea>");
    // Replaces the 42 of the first call, so that a result left over from it would be seen in place
    // of the 9.
    SetVar("vSum", MakeLong(9));
    c.GetResult(Ref("vSum"), "result", false);
    EXPECT_EQ(Var("vSum").Long(), 9);
    // Three calls have been made by now, and the service is expected to end by itself with exit
    // code 0.
    EXPECT_EQ(service.Wait(), 0);
#endif
}

} // namespace
