// The SOAP server the way a client meets it: the built 7q started with --web-port on
// a structure whose published methods (their arguments cached in the structure) are
// called over 127.0.0.1 with curl and with a gSOAP client generated from the server's
// own "/7QWSDL"; the WSDL is read back with libxml2's xmllint.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "language/runtime/TokenisedCode.h"
#include "language/runtime/LanguageProcess.h"
#include "tests/language/commands/TypedMethods.h"
#include "net/transport/NetTransportStart.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/net/transport/TestCertificates.h"
#include "tests/net/xml/XmlLint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using webtest::Listening;
using webtest::Curl;

using namespace dbrun;

constexpr uint32_t kMethodTableType = 0x54503751; // 'TP7Q'
constexpr uint32_t kArgumentCacheType = 0x5072546F; // 'PrTo'

std::string Shell(const std::string& command, int* status = nullptr)
{
    return xmllint::Run(command + " 2>&1", status);
}

std::string ReadText(const fs::path& p)
{
    const std::vector<uint8_t> b = testsupport::ReadFileBytes(p);
    return std::string(b.begin(), b.end());
}

void WriteText(const fs::path& p, const std::string& text)
{
    testsupport::WriteFileBytes(p, std::vector<uint8_t>(text.begin(), text.end()));
}

// curl's status code; the body into `body`.
std::string Envelope11(const std::string& call)
{
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<SOAP-ENV:Body>" +
           call + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The argument cache of a method: zero-terminated strings, four per argument.
std::string Cache(const std::vector<std::string>& fields)
{
    std::string out;
    for (const std::string& f : fields)
        out += f + '\0';
    return out + '\0';
}

struct Published {
    const char* name;
    uint16_t attributes;
    std::string cache; // the arguments as the structure caches them
    std::function<Handle()> line;
    std::vector<std::function<Handle()>> more = {}; // the lines after the first
};

Handle InfoCall(TokenLineBuilder& b, int32_t selector)
{
    b.Command(784).Kind(kTokOpenParen).Long(selector).Kind(kTokCloseParen);
    return nullptr;
}

class SoapServerProgramTest : public DatabaseRunFixture {
protected:
    void AddMethods()
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        const std::vector<Published> methods = {
            // $0 := $1 + $2, published with the inputs a and b.
            { "Add", 0x6, Cache({ "IN", "a", "$1", "9", "IN", "b", "$2", "9", "OUT", "sum", "$0", "9" }),
              [] {
                  TokenLineBuilder b;
                  b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Parameter(2);
                  return b.Take();
              } },
            // An operator where an operand belongs: a language error.
            { "Broken", 0x6, Cache({ "IN", "x", "$1", "9", "OUT", "r", "$0", "9" }),
              [] {
                  TokenLineBuilder b;
                  b.Parameter(0).Kind(kTokAssign).Operator(6).Long(2);
                  return b.Take();
              } },
            // What the call asks: the method's name, an empty text and the SOAPAction
            // header, between bars.
            { "Info", 0x2, Cache({ "OUT", "r", "$0", "2" }),
              [] {
                  TokenLineBuilder b;
                  b.Parameter(0).Kind(kTokAssign);
                  InfoCall(b, 1);
                  b.Operator(0).Alpha("|").Operator(0);
                  InfoCall(b, 2);
                  b.Operator(0).Alpha("|").Operator(0);
                  InfoCall(b, 3);
                  return b.Take();
              } },
            // The page tags of a text: a variable's value between two letters.
            { "Tags", 0x2, Cache({ "OUT", "r", "$0", "2" }),
              [] {
                  TokenLineBuilder b;
                  b.Named(kTokProcessVariable, "vName").Kind(kTokAssign).Alpha("Zed");
                  return b.Take();
              },
              { [] {
                   TokenLineBuilder b;
                   b.Command(816).Kind(kTokOpenParen).Alpha("x<!--#7QVAR vName-->y").Kind(kTokSeparator);
                   b.Named(kTokProcessVariable, "vOut").Kind(kTokCloseParen);
                   return b.Take();
               },
                [] {
                    TokenLineBuilder b;
                    b.Parameter(0).Kind(kTokAssign).Named(kTokProcessVariable, "vOut");
                    return b.Take();
                } } },
            // A fault the method sends itself: the client's.
            { "Refuse", 0x2, Cache({ "IN", "x", "$1", "9", "OUT", "r", "$0", "9" }),
              [] {
                  TokenLineBuilder b;
                  b.Command(781).Kind(kTokOpenParen).Long(1).Kind(kTokSeparator).Alpha("negative");
                  b.Kind(kTokCloseParen);
                  return b.Take();
              } },
            // Offered to SOAP but left out of the WSDL.
            { "Unlisted", 0x2, Cache({ "OUT", "r", "$0", "2" }),
              [] {
                  TokenLineBuilder b;
                  b.Parameter(0).Kind(kTokAssign).Alpha("unlisted");
                  return b.Take();
              } },
        };
        Handle table = TbHandleNewZeroed(int32_t(methods.size()) * 44);
        for (size_t i = 0; i < methods.size(); ++i) {
            MethodCodeBuilder builder;
            builder.AddLine(methods[i].line());
            for (const auto& line : methods[i].more)
                builder.AddLine(line());
            MethodCode code = builder.Take(true);
            int16_t id = 0;
            ASSERT_EQ(noErr, SaveMethodCode(&id, code));
            DisposeMethodCode(&code);
            char* r = *table + i * 44;
            r[0] = char(std::strlen(methods[i].name));
            std::memcpy(r + 1, methods[i].name, std::strlen(methods[i].name));
            std::memcpy(r + 32, &id, 2);
            std::memcpy(r + 34, &methods[i].attributes, 2);
            Handle cache = TbHandleNew(int32_t(methods[i].cache.size()));
            std::memcpy(*cache, methods[i].cache.data(), methods[i].cache.size());
            ASSERT_EQ(noErr, PseudoAddResource(cache, kArgumentCacheType, id));
        }
        ASSERT_EQ(noErr, PseudoAddResource(table, kMethodTableType, 0));
        if (sslPort != 0) {
            // The encrypted web port of the web settings ('sslP' -1).
            Handle setting = TbHandleNew(4);
            const int32_t value = sslPort;
            std::memcpy(*setting, &value, 4);
            ASSERT_EQ(noErr, PseudoAddResource(setting, 0x73736C50, -1));
        }
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    void Start()
    {
        MakeStructure();
        AddMethods();
        programrun::MakeSandbox(home.path());
        port = webtest::FreePort();
        programrun::Options options;
        options.env = env;
        program = std::make_unique<programrun::Program>(
            home.path(), std::vector<std::string> { "--web-port", std::to_string(port), structure }, options);
        ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program->Errors();
        base = "http://127.0.0.1:" + std::to_string(port);
    }

    void Stop()
    {
        kill(program->Pid(), SIGTERM);
        EXPECT_EQ(program->Finish(60), 0) << program->Errors();
    }

    // Posts the envelope; the status, the answer in `answer`.
    std::string Post(const std::string& path, const std::string& envelope, const fs::path& answer,
                     const std::string& type = "text/xml")
    {
        const fs::path request = home / "request.xml";
        WriteText(request, envelope);
        return Curl("-H 'Content-Type: " + type + "' --data-binary @" + request.string() + " " + base + path, answer);
    }

    uint16_t port = 0;
    uint16_t sslPort = 0; // with a port: an encrypted listener there ('sslP')
    std::map<std::string, std::string> env;
    std::string base;
    std::unique_ptr<programrun::Program> program;
};

TEST_F(SoapServerProgramTest, PublishedMethodsAnswerSoapCallsAndTheWsdlDescribesThem)
{
    Start();
    const fs::path answer = home / "answer.xml";

    // Parts bound by name, not by position: b comes first; an unknown part is ignored.
    ASSERT_EQ(Post("/7QSOAP/", Envelope11("<m:Add xmlns:m=\"urn:calc\"><b xsi:type=\"xsd:int\">40</b><c>7</c>"
                                          "<a xsi:type=\"xsd:int\">2</a></m:Add>"),
                   answer),
              "200")
        << ReadText(answer) << program->Errors();
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='AddResponse']/*[local-name()='sum'])"), "42")
        << ReadText(answer);
    EXPECT_EQ(xmllint::XPath(answer, "namespace-uri(//*[local-name()='AddResponse'])"), "urn:calc");
    // The document address in any case; without a namespace the answer has no prefix.
    ASSERT_EQ(Post("/7qsoap/doc", Envelope11("<Add><a>3</a><b>5</b></Add>"), answer), "200") << ReadText(answer);
    EXPECT_EQ(xmllint::XPath(answer, "string(/*/*/AddResponse/sum)"), "8") << ReadText(answer);

    struct Fault {
        const char* what;
        std::string path;
        std::string body;
        const char* code;
        const char* text; // the start of the fault string
    } faults[] = {
        { "a language error", "/7QSOAP/", Envelope11("<Broken><x>1</x></Broken>"), "SOAP-ENV:Server", "" },
        { "an unknown method", "/7QSOAP/", Envelope11("<Nothing/>"), "SOAP-ENV:Client",
          "No such function is published on this server." },
        { "not well-formed", "/7QSOAP/", "<SOAP-ENV:Envelope", "SOAP-ENV:Client", "" },
        { "a document type", "/7QSOAP/",
          "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + Envelope11("<Add/>"),
          "SOAP-ENV:Client", "" },
    };
    for (const Fault& f : faults) {
        EXPECT_EQ(Post(f.path, f.body, answer), "500") << f.what << "\n" << ReadText(answer);
        EXPECT_EQ(xmllint::XPath(answer, "string(//faultcode)"), f.code) << f.what << "\n" << ReadText(answer);
        const std::string text = xmllint::XPath(answer, "string(//faultstring)");
        EXPECT_EQ(text.rfind(f.text, 0), 0u) << f.what << ": " << text;
        EXPECT_FALSE(text.empty()) << f.what;
        EXPECT_EQ(text.find("root:"), std::string::npos) << f.what;
    }
    // A method asks what the call is: its name, an empty text, the SOAPAction header.
    {
        const fs::path request = home / "request.xml";
        WriteText(request, Envelope11("<m:Info xmlns:m=\"urn:calc\"/>"));
        ASSERT_EQ(Curl("-H 'Content-Type: text/xml' -H 'SOAPAction: \"urn:calc#Info\"' --data-binary @" +
                           request.string() + " " + base + "/7QSOAP/",
                       answer),
                  "200")
            << ReadText(answer) << program->Errors();
        EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='r'])"), "Info||\"urn:calc#Info\"")
            << ReadText(answer);
        ASSERT_EQ(Post("/7QSOAP/", Envelope11("<Tags/>"), answer), "200") << ReadText(answer);
        EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='r'])"), "xZedy") << ReadText(answer);
    }
    // SOAP 1.2: the sender's fault in the 1.2 form.
    const std::string v12 = "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
                            "<env:Body><Nothing/></env:Body></env:Envelope>";
    EXPECT_EQ(Post("/7QSOAP/", v12, answer, "application/soap+xml"), "500");
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='Code']/*[local-name()='Value'])"), "SOAP-ENV:Sender")
        << ReadText(answer);

    // The WSDL, both forms, parse; the RPC one lists the WSDL methods with the address
    // of the request's host.
    ASSERT_EQ(Curl(base + "/7QWSDL", answer), "200") << program->Errors();
    EXPECT_EQ(xmllint::XPath(answer, "count(//*[local-name()='portType']/*[local-name()='operation'])"), "2")
        << ReadText(answer);
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='address']/@location)"), base + "/7QSOAP/");
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='message'][@name='AddRequest']/*[2]/@name)"), "b");
    ASSERT_EQ(Curl(base + "/7QWSDL/doc", answer), "200");
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='address']/@location)"), base + "/7QSOAP/DOC");
    EXPECT_EQ(xmllint::XPath(answer, "count(//*[local-name()='schema']/*[local-name()='element'])"), "4")
        << ReadText(answer);
    Stop();
}

// A method of another run of the program calls the published methods with the
// language's SOAP commands: parameters by name, the result into a variable, the
// fault a method sent with its text and kind; credentials for a plain http address
// stop the call before anything is sent.
TEST_F(SoapServerProgramTest, TheLanguagesSoapCommandsCallThePublishedMethods)
{
    Start();
    static std::string sBase;
    sBase = base;
    structure = (home.path() / "client" / "Base.7QB").string();
    fs::create_directories(home.path() / "client");
    newDatabase = true;
    // The method's OK; a raised error waits for an error method (no dialog).
    auto runTyped = [](const std::vector<std::string>& texts) {
        CurrentLanguageProcess().handlerInstalled = true;
        typedmethods::RunTypedLines(texts);
        return int64_t(CurrentLanguageProcess().okCode);
    };
    auto text = [](const char* name) {
        const double n = typedmethods::VariableNumber(name, kScopeProcess, -1e9);
        return n != -1e9 ? std::to_string(int64_t(n)) : typedmethods::VariableText(name);
    };
    testsupport::ChildOutcome client = RunInNewProcess(
        [&] {
            const std::string url = "\"" + sBase + "/7QSOAP/\"";
            testsupport::ChildReport("add ok", runTyped({ "vA:=2", "vB:=40", "vSum:=0",
                                                          "SOAP ADD PARAMETER(\"b\";vB)",
                                                          "SOAP ADD PARAMETER(\"a\";vA)",
                                                          "SOAP CALL(" + url + ";\"urn:calc#Add\";\"Add\";\"urn:calc\")",
                                                          "SOAP GET RESULT(vSum)", "vStatus:=Soap info(2)" }));
            testsupport::ChildReport("sum", text("vSum"));
            testsupport::ChildReport("status", text("vStatus"));
            // A failed call stops its method: what happened is asked by the next one.
            testsupport::ChildReport("refuse ok", runTyped({ "vX:=-1", "SOAP ADD PARAMETER(\"x\";vX)",
                                                             "SOAP CALL(" + url + ";\"urn:calc#Refuse\";\"Refuse\";\"urn:calc\")" }));
            runTyped({ "vText:=Soap info(1)", "vKind:=Soap info(3)", "vCode:=Soap info(0)" });
            testsupport::ChildReport("fault text", text("vText"));
            testsupport::ChildReport("fault kind", text("vKind"));
            testsupport::ChildReport("fault code", text("vCode"));
            testsupport::ChildReport("plain ok", runTyped({ "SOAP AUTHENTICATE(\"user\";\"secret\")",
                                                            "SOAP CALL(" + url + ";\"urn:calc#Add\";\"Add\";\"urn:calc\")" }));
            runTyped({ "vCode:=Soap info(0)" });
            testsupport::ChildReport("plain code", text("vCode"));
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals },
          { InstallNetTransport, ReleaseNetTransport } });
    ASSERT_TRUE(client.Bool("open"));
    EXPECT_EQ(client.Int("add ok"), 1) << program->Errors();
    EXPECT_EQ(client.Text("sum"), "42");
    EXPECT_EQ(client.Text("status"), "200");
    EXPECT_EQ(client.Int("refuse ok"), 0);
    EXPECT_EQ(client.Text("fault text"), "negative");
    EXPECT_EQ(client.Text("fault kind"), "Client Fault") << "kind 1 sent: the client's fault";
    EXPECT_EQ(client.Text("fault code"), "9910");
    EXPECT_EQ(client.Int("plain ok"), 0);
    EXPECT_EQ(client.Text("plain code"), "9913") << "credentials never go to a plain http address";
    Stop();
}

// A call nesting 200,000 elements is a client's fault, answered as soon as the parse
// passes the depth bound (parsed whole it held the program for tens of seconds), and a
// page asked meanwhile is served: both well within the 15 seconds each is given.
TEST_F(SoapServerProgramTest, ADeeplyNestedCallIsAClientFaultAnsweredAtOnce)
{
    Start();
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<d>";
    for (int i = 0; i < 200000; ++i)
        deep += "</d>";
    const fs::path request = home / "deep.xml", answer = home / "answer.xml", page = home / "page.html";
    WriteText(request, Envelope11("<m:Add xmlns:m=\"urn:calc\"><a>" + deep + "</a></m:Add>"));
    std::string faultStatus;
    std::thread call([&] {
        faultStatus = Curl("--max-time 15 -H 'Content-Type: text/xml' --data-binary @" + request.string() + " " + base +
                               "/7QSOAP/",
                           answer);
    });
    const std::string pageStatus = Curl("--max-time 15 " + base + "/", page);
    call.join();
    EXPECT_EQ("200", pageStatus) << program->Errors();
    ASSERT_EQ("500", faultStatus) << ReadText(answer) << program->Errors();
    EXPECT_EQ(xmllint::XPath(answer, "string(//faultcode)"), "SOAP-ENV:Client") << ReadText(answer);
    Stop();
}

#if defined(SEVENQ_WSDL2H) && defined(SEVENQ_SOAPCPP2) && defined(SEVENQ_GSOAP_LIB) && defined(SEVENQ_C_COMPILER)
constexpr const char* kClient = R"(#include "soapH.h"
#include "service.nsmap"
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv)
{
    struct soap* soap = soap_new();
    int sum = 0;
    if (soap_call_ns1__Add(soap, argv[1], NULL, atoi(argv[2]), atoi(argv[3]), &sum) != SOAP_OK) {
        soap_print_fault(soap, stdout);
        return 1;
    }
    printf("sum=%d\n", sum);
    int r = 0;
    if (soap_call_ns1__Broken(soap, argv[1], NULL, 1, &r) == SOAP_OK)
        return 2;
    printf("fault=%s\n", *soap_faultcode(soap));
    soap_end(soap);
    soap_free(soap);
    return 0;
}
)";
#endif

TEST_F(SoapServerProgramTest, AGsoapClientMadeFromTheWsdlCallsAMethodAndMeetsAFault)
{
#if !(defined(SEVENQ_WSDL2H) && defined(SEVENQ_SOAPCPP2) && defined(SEVENQ_GSOAP_LIB) && defined(SEVENQ_C_COMPILER))
    FAIL() << "gSOAP's wsdl2h, soapcpp2 and library are needed: scripts/setup installs gsoap and libgsoap-dev";
#else
    Start();
    const fs::path work = home / "client";
    fs::create_directories(work);
    ASSERT_EQ(Curl(base + "/7QWSDL", work / "service.wsdl"), "200") << program->Errors();
    int status = -1;
    const std::string in = "cd '" + work.string() + "' && ";
    std::string out = Shell(in + SEVENQ_WSDL2H " -c -o service.h service.wsdl", &status);
    ASSERT_EQ(status, 0) << out;
    out = Shell(in + SEVENQ_SOAPCPP2 " -c -C -L -x -I/usr/share/gsoap/import service.h", &status);
    ASSERT_EQ(status, 0) << out;
    WriteText(work / "client.c", kClient);
    out = Shell(in + "cp \"$(ls *.nsmap | head -n 1)\" service.nsmap && " SEVENQ_C_COMPILER " -w -o client client.c soapC.c soapClient.c " SEVENQ_GSOAP_LIB, &status);
    ASSERT_EQ(status, 0) << out << "\n" << ReadText(work / "service.h");
    out = Shell(in + "./client " + base + "/7QSOAP/ 19 23", &status);
    EXPECT_EQ(status, 0) << out << program->Errors();
    EXPECT_NE(out.find("sum=42"), std::string::npos) << out;
    EXPECT_NE(out.find("fault=SOAP-ENV:Server"), std::string::npos) << out;
    Stop();
#endif
}

// The encrypted listener the way a browser meets it: a certificate of the test's own
// authority beside the structure, the port in the web settings, curl with that
// authority over 127.0.0.1. Pages, CGI programs and the WSDL are served over it, and
// the WSDL's address says "https://".
TEST_F(SoapServerProgramTest, TheEncryptedPortServesPagesProgramsAndAWsdlWithASecureAddress)
{
    sslPort = webtest::FreePort();
    ASSERT_TRUE(tlstest::MakeServerCertificate(home.path(), home.path()));
    // The web folder of a database whose settings name none.
    const fs::path web = home / "WebFolder";
    fs::create_directories(web / "cgi-bin");
    WriteText(web / "cgi-bin" / "secure.cgi",
              "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\nsecure=%s' \"$SERVER_PORT_SECURE\"\n");
    fs::permissions(web / "cgi-bin" / "secure.cgi", fs::perms::owner_all, fs::perm_options::replace);
    WriteText(web / "page.html", "<html>over tls</html>");
    Start();
    ASSERT_TRUE(programrun::WaitFor([&] { return Listening(sslPort); }, 60)) << program->Errors();
    const std::string secure = "https://127.0.0.1:" + std::to_string(sslPort);
    const std::string ca = "--cacert '" + (home / "ca.pem").string() + "' ";
    const fs::path answer = home / "answer.txt";

    EXPECT_EQ(Curl(ca + secure + "/page.html", answer), "200") << program->Errors();
    EXPECT_EQ(ReadText(answer), "<html>over tls</html>");
    EXPECT_EQ(Curl(ca + secure + "/cgi-bin/secure.cgi", answer), "200") << program->Errors();
    EXPECT_EQ(ReadText(answer), "secure=1");
    EXPECT_EQ(Curl(base + "/cgi-bin/secure.cgi", answer), "200");
    EXPECT_EQ(ReadText(answer), "secure=0");
    // TLS 1.2 at the least.
    EXPECT_NE(Curl(ca + "--tlsv1.1 --tls-max 1.1 " + secure + "/page.html", answer), "200");
    // A client that does not know the authority refuses the server.
    EXPECT_NE(Curl(secure + "/page.html", answer), "200");

    ASSERT_EQ(Curl(ca + secure + "/7QWSDL", answer), "200") << program->Errors();
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='address']/@location)"), secure + "/7QSOAP/")
        << ReadText(answer);
    ASSERT_EQ(Curl(base + "/7QWSDL", answer), "200");
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='address']/@location)"), base + "/7QSOAP/");
    // A SOAP call over it.
    const fs::path request = home / "request.xml";
    WriteText(request, Envelope11("<Add><a>20</a><b>22</b></Add>"));
    ASSERT_EQ(Curl(ca + "-H 'Content-Type: text/xml' --data-binary @" + request.string() + " " + secure + "/7QSOAP/",
                   answer),
              "200")
        << ReadText(answer);
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='sum'])"), "42");
    Stop();
}

// Without the crypto library the same database serves plain HTTP only.
TEST_F(SoapServerProgramTest, WithoutTheCryptoLibraryTheEncryptedPortStaysClosed)
{
    sslPort = webtest::FreePort();
    ASSERT_TRUE(tlstest::MakeServerCertificate(home.path(), home.path()));
    env["SEVENQ_CRYPTO_LIBRARY"] = "missing";
    Start();
    const fs::path answer = home / "answer.xml";
    ASSERT_EQ(Curl(base + "/7QWSDL", answer), "200") << program->Errors();
    EXPECT_EQ(xmllint::XPath(answer, "string(//*[local-name()='address']/@location)"), base + "/7QSOAP/");
    EXPECT_FALSE(Listening(sslPort));
    Stop();
}

} // namespace
