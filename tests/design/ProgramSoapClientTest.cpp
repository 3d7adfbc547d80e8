// The SOAP client the way the program runs it: its start reads the proxy from the
// environment, and a call made in the program's main process goes through that proxy
// (a peer on loopback answering as the service), its waits yielding to the real
// scheduler, the result landing in a process variable.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/net/transport/ScriptedHttpPeer.h"

#include "app/ProgramMain.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "net/transport/HttpClient.h"
#include "net/transport/SoapClient.h"

#include <string>

namespace {

using namespace dbrun;

using ProgramSoapClientTest = DatabaseRunFixture;

TEST_F(ProgramSoapClientTest, TheStartReadsTheProxyAndACallGoesThroughIt)
{
    newDatabase = true;
    // Listening here; the run (a new process) serves on the same socket.
    nettest::ScriptedHttpPeer proxy;
    ASSERT_NE(proxy.Port(), 0);
    env.Set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    env.Set("no_proxy", "*.inside");
    const std::string body =
        "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><S:Body><m:AddResponse xmlns:m=\"urn:calc\">"
        "<Result xsi:type=\"xsd:int\">5</Result></m:AddResponse></S:Body></S:Envelope>";
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            const ProxySettings& s = TheProxySettings();
            testsupport::ChildReport("proxyHost", std::string(reinterpret_cast<const char*>(s.host + 1), s.host[0]));
            testsupport::ChildReport("proxyPort", int64_t(s.port));
            testsupport::ChildReport("bypass", s.bypass.empty() ? std::string() : s.bypass[0]);
            proxy.Serve({ answer });
            LanguageValueRecord two = MakeLong(2);
            SetProcessVariable(PString("vA"), two);
            LanguageValueRecord zero = MakeLong(0);
            SetProcessVariable(PString("vSum"), zero);
            SoapClient& c = CurrentSoapClient();
            c.AddParameter(PString("a"), MakeVariableRef(PString("vA"), -1, kScopeProcess, 0), nullptr);
            const int16_t result = c.Call(PString("http://127.0.0.2:8080/calc"), PString("urn:calc#Add"),
                                          PString("Add"), PString("urn:calc"), 0);
            testsupport::ChildReport("call", int64_t(result));
            testsupport::ChildReport("error", int64_t(c.ErrorCode()));
            c.GetResult(MakeVariableRef(PString("vSum"), -1, kScopeProcess, 0), "result", false);
            LanguageValueRecord sum;
            GetProcessVariable(PString("vSum"), sum);
            testsupport::ChildReport("sum", int64_t(sum.Long()));
            testsupport::ChildReport("request", proxy.Head());
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_EQ(out.Text("proxyHost"), "127.0.0.1");
    EXPECT_EQ(out.Int("proxyPort"), proxy.Port());
    EXPECT_EQ(out.Text("bypass"), "*.inside");
    EXPECT_EQ(out.Int("call"), 0) << out.Int("error");
    EXPECT_EQ(out.Int("sum"), 5);
    const std::string request = out.Text("request");
    EXPECT_EQ(request.rfind("POST http://127.0.0.2:8080/calc HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("SoapAction: \"urn:calc#Add\"\r\n"), std::string::npos);
}

} // namespace
