// The web-service wizard the way a designer reaches it: the program started over a
// structure, a method's properties dialog opened, its wizard button pressed, the
// address of a gSOAP service's WSDL served on loopback typed and read, an operation
// chosen and the proxy method made. The next run finds the method in the structure,
// its code tokenised: the SOAP commands, the call mode and the literals read back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/net/transport/ScriptedHttpPeer.h"
#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"

#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "tests/language/commands/TypedMethods.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include "app/ProgramMain.h"
#include "design/explorer/ProjectMethods.h"
#include "forms/entry/DialogRun.h"
#include "host/Display.h"
#include "net/transport/SoapWizard.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Windows.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodProperties.h"
#include "host/DialogProvider.h"
#include "support/resources/ResourceData.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <csignal>
#include <unistd.h>

#include <cstring>
#include <filesystem>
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

// The wizard open on the headless screen: a WSDL file read and an operation chosen
// from its own hooks, then the form drawn and read back from the saved screen.
class ShownWizard : public ASOAPWizardWindow {
public:
    explicit ShownWizard(std::string url) : fUrl(std::move(url)) {}
    void OnOpen() override
    {
        ASOAPWizardWindow::OnOpen();
        open = FormIsOpen();
        SetText("vSoapURL", fUrl);
        DiscoverWebService(false);
        ShowOperation(2);
        SetTimer(1);
    }
    void OnEvent27(int16_t) override
    {
        SetTimer(0);
        TbWindow* w = TbWindowFromId(GetWindow());
        cairo_surface_t* screen = HostDisplayScreenSurface();
        const std::filesystem::path png =
            std::filesystem::temp_directory_path() / ("soap-wizard-" + std::to_string(::getpid()) + ".png");
        if (w != nullptr && screen != nullptr) {
            TbWindowsComposite(screen);
            if (testsupport::SaveScreenPng(png))
                if (cairo_surface_t* shot = testsupport::LoadPngArgb(png)) {
                    // Dark pixels of the text in each list, where the form puts it.
                    auto dark = [&](const std::string& object) {
                        const TbRect r = GetObjectRect(object);
                        int n = 0;
                        for (int y = w->bounds.top + r.top; y < w->bounds.top + r.bottom; ++y)
                            for (int x = w->bounds.left + r.left; x < w->bounds.left + r.right; ++x)
                                if ((testsupport::ColorAt(shot, x, y) & 0xFFFFFF) < 0x404040)
                                    ++n;
                        return n;
                    };
                    servicesDark = dark("hlSoapWebServiceDetails");
                    paramsDark = dark("lbSoapParams");
                    cairo_surface_destroy(shot);
                }
        }
        std::filesystem::remove(png);
        End(0);
    }
    bool open = false;
    int servicesDark = 0, paramsDark = 0;

private:
    std::string fUrl;
};

TEST_F(SoapWizardRoadTest, TheWizardsFormShowsTheServicesAndTheChosenOperationsParameters)
{
#ifndef SEVENQ_SOAP_CALC_WSDL
    FAIL() << "the gSOAP test service was not built: scripts/setup installs gsoap and libgsoap-dev";
#else
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            ShownWizard wizard(std::string("file://") + SEVENQ_SOAP_CALC_WSDL);
            wizard.DoModal(0, 0);
            testsupport::ChildReport("open", wizard.open);
            testsupport::ChildReport("method", wizard.GetText("vSoapMethodName"));
            testsupport::ChildReport("services", int64_t(wizard.servicesDark));
            testsupport::ChildReport("params", int64_t(wizard.paramsDark));
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_TRUE(out.Bool("open")) << "the form runs open in its dialog context";
    EXPECT_EQ(out.Text("method"), "proxy_add");
    EXPECT_GT(out.Int("services"), 20) << "the services and operations are drawn in their list";
    EXPECT_GT(out.Int("params"), 20) << "the parameter rows are drawn in theirs";
#endif
}

// The whole way of a proxy: a started 7q publishes Add ($0:=$1+$2) over SOAP; in a
// program on another structure the wizard reads that server's own WSDL and makes the
// proxy method; the next run calls the proxy as any method and gets the sum back
// from the server.
TEST_F(SoapWizardRoadTest, AProxyMadeFromOurOwnServersWsdlCallsItsMethodInTheNextRun)
{
    MakeStructure();
    {
        // The published method and its argument cache in the server's structure.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder builder;
        TokenLineBuilder b;
        b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Parameter(2);
        builder.AddLine(b.Take());
        MethodCode code = builder.Take(true);
        int16_t id = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        Handle table = TbHandleNewZeroed(44);
        (*table)[0] = 3;
        std::memcpy(*table + 1, "Add", 3);
        const uint16_t attributes = 0x6; // offered to SOAP and described in the WSDL
        std::memcpy(*table + 32, &id, 2);
        std::memcpy(*table + 34, &attributes, 2);
        std::string cache;
        for (const char* f : { "IN", "a", "$1", "9", "IN", "b", "$2", "9", "OUT", "sum", "$0", "9" })
            cache += std::string(f) + '\0';
        cache += '\0';
        Handle cached = TbHandleNew(int32_t(cache.size()));
        std::memcpy(*cached, cache.data(), cache.size());
        ASSERT_EQ(noErr, PseudoAddResource(cached, 0x5072546F, id));
        ASSERT_EQ(noErr, PseudoAddResource(table, 0x54503751, 0));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program server(home.path(), { "--web-port", std::to_string(port), structure }, {});
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << server.Errors();
    static std::string sWsdl;
    sWsdl = "http://127.0.0.1:" + std::to_string(port) + "/7QWSDL";

    structure = (home.path() / "client" / "Base.7QB").string();
    fs::create_directories(home.path() / "client");
    newDatabase = true;
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            CreateProjectMethod("Alpha", "vA:=1", false);
            const int32_t alpha = FindMethodIndexByName(reinterpret_cast<const uint8_t*>("\x05" "Alpha"));
            uint8_t record[kMethodRecordBytes];
            int16_t number = 0;
            if (alpha >= 0 && ReadMethodRecord(alpha, record))
                std::memcpy(&number, record + kMethodNumberAt, 2);
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            script.Push(DialogScriptStep::Form("Proc_Info", {}, "bSoapWizard"));
            script.Push(DialogScriptStep::Form("SoapWizard", { { "vSoapURL", sWsdl } }, "bSoapDiscover"));
            script.Push(DialogScriptStep::Form("SoapWizard", { { "hlSoapWebServiceDetails", "2" } },
                                               "hlSoapWebServiceDetails"));
            script.Push(DialogScriptStep::Form("SoapWizard", {}, "bCreateUse"));
            std::u16string name = u"Alpha";
            RunMethodPropertiesDialog(number, &name, nullptr);
            testsupport::ChildReport("made", FindMethodIndexByName(reinterpret_cast<const uint8_t*>("\x09" "proxy_Add")) >= 0);
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    ASSERT_TRUE(made.Bool("made")) << server.Errors();

    newDatabase = false;
    testsupport::ChildOutcome called = RunInNewProcess(
        [] {
            CurrentLanguageProcess().handlerInstalled = true;
            const int16_t stop = typedmethods::RunTypedLines(
                { "vSum:=proxy_Add(2;40)", "vInfo:=Soap info(0)+\"/\"+Soap info(1)" });
            testsupport::ChildReport("sum", int64_t(typedmethods::VariableNumber("vSum", kScopeProcess, -1000)));
            testsupport::ChildReport("info", typedmethods::VariableText("vInfo"));
            testsupport::ChildReport("stop", int64_t(stop));
            const int32_t index = FindMethodIndexByName(reinterpret_cast<const uint8_t*>("\x09" "proxy_Add"));
            uint8_t record[kMethodRecordBytes];
            int16_t number = 0;
            if (index >= 0 && ReadMethodRecord(index, record))
                std::memcpy(&number, record + kMethodNumberAt, 2);
            ME_Document doc;
            testsupport::ChildReport("text", number != 0 && doc.LoadMethod(number) ? Plain(doc.Text()) : std::string());
        },
        ProgramLayers());
    ASSERT_TRUE(called.Bool("ran"));
    EXPECT_EQ(called.Int("sum"), 42) << "stop " << called.Int("stop") << " info " << called.Text("info") << "\n" << called.Text("text") << server.Errors();
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Finish(60), 0) << server.Errors();
}

} // namespace
