// The web-service wizard the way a designer reaches it: the program started over a
// structure, a method's properties dialog opened, its wizard button pressed, the
// address of a gSOAP service's WSDL served on loopback typed and read, an operation
// chosen and the proxy method made. The next run finds the method in the structure,
// its code tokenised: the SOAP commands, the call mode and the literals read back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/net/transport/ScriptedHttpPeer.h"

#include "app/ProgramMain.h"
#include "design/explorer/ProjectMethods.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodProperties.h"
#include "host/DialogProvider.h"
#include "support/resources/ResourceData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace dbrun;

using SoapWizardRoadTest = DatabaseRunFixture;

// The editor's text without its style marks (a byte 1, the style, a byte 1).
std::string Plain(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 1 && i + 2 < s.size() && s[i + 2] == 1) {
            i += 2;
            continue;
        }
        out += s[i] == u'\r' ? '\n' : s[i] < 128 ? char(s[i]) : '~';
    }
    return out;
}

TEST_F(SoapWizardRoadTest, TheWizardOfTheMethodPropertiesMakesAProxyMethodTheNextRunReads)
{
#ifndef SEVENQ_SOAP_CALC_WSDL
    FAIL() << "the gSOAP test service was not built: scripts/setup installs gsoap and libgsoap-dev";
#else
    std::ifstream in(SEVENQ_SOAP_CALC_WSDL, std::ios::binary);
    std::stringstream wsdl;
    wsdl << in.rdbuf();
    ASSERT_FALSE(wsdl.str().empty());
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                               std::to_string(wsdl.str().size()) + "\r\n\r\n" + wsdl.str();
    MakeStructure();
    nettest::ScriptedHttpPeer peer;
    ASSERT_NE(peer.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/calc.wsdl";

    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            peer.Serve({ answer });
            testsupport::ChildReport("alpha", int64_t(CreateProjectMethod("Alpha", "vA:=1", false)));
            const int32_t alpha = FindMethodIndexByName(reinterpret_cast<const uint8_t*>("\x05" "Alpha"));
            uint8_t record[kMethodRecordBytes];
            int16_t number = 0;
            if (alpha >= 0 && ReadMethodRecord(alpha, record))
                std::memcpy(&number, record + kMethodNumberAt, 2);
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            script.Push(DialogScriptStep::Form("Proc_Info", {}, "bSoapWizard"));
            script.Push(DialogScriptStep::Form("SoapWizard", { { "vSoapURL", url } }, "bSoapDiscover"));
            script.Push(DialogScriptStep::Form("SoapWizard", { { "hlSoapWebServiceDetails", "2" } },
                                               "hlSoapWebServiceDetails"));
            script.Push(DialogScriptStep::Form("SoapWizard", {}, "bCreateUse"));
            std::u16string name = u"Alpha";
            RunMethodPropertiesDialog(number, &name, nullptr);
            testsupport::ChildReport("request", peer.Received());
            std::string forms;
            for (const DialogVariables& round : script.FormRounds())
                if (auto it = round.find("mess0"); it != round.end())
                    forms += it->second + "|";
            testsupport::ChildReport("alerts", forms);
            testsupport::ChildReport("made", FindMethodIndexByName(reinterpret_cast<const uint8_t*>("\x09" "proxy_add")) >= 0);
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("alpha"), 0);
    EXPECT_EQ(made.Text("request").rfind("GET /calc.wsdl HTTP/1.1\r\n", 0), 0u) << made.Text("request");
    EXPECT_EQ(made.Text("alerts"), "");
    EXPECT_TRUE(made.Bool("made"));

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const int32_t index = FindMethodIndexByName(reinterpret_cast<const uint8_t*>("\x09" "proxy_add"));
            testsupport::ChildReport("found", index >= 0);
            uint8_t record[kMethodRecordBytes];
            int16_t number = 0;
            if (index >= 0 && ReadMethodRecord(index, record))
                std::memcpy(&number, record + kMethodNumberAt, 2);
            ME_Document doc;
            testsupport::ChildReport("loaded", number != 0 && doc.LoadMethod(number));
            testsupport::ChildReport("text", Plain(doc.Text()));
        },
        ProgramLayers());
    ASSERT_TRUE(next.Bool("found"));
    ASSERT_TRUE(next.Bool("loaded"));
    const std::string text = next.Text("text");
    const std::string body = "DECLARE INTEGER($1)\nDECLARE INTEGER($2)\nDECLARE INTEGER($0)\n\n"
                             "SOAP ADD PARAMETER(\"a\";$1)\nSOAP ADD PARAMETER(\"b\";$2)\n\n"
                             "SOAP CALL(\"http://127.0.0.1/calc\";\"\";\"add\";\"urn:calc\";SOAP Rpc )\n\n"
                             "If (OK=1)\nSOAP GET RESULT($0;\"result\";*)~~` the star lets the results after this one go\n"
                             "End if";
    EXPECT_NE(text.find(body), std::string::npos) << text;
    EXPECT_NE(text.find("~~` proxy_add\n"), std::string::npos) << text;
#endif
}

} // namespace
