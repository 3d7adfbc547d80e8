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
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "forms/entry/DialogArrays.h"
#include "forms/entry/DialogContext.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "toolbox/Windows.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodProperties.h"
#include "host/DialogProvider.h"
#include "support/resources/ResourceData.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The wizard open on the headless screen: a WSDL file read, the form drawn and read
// back from the saved screen at each step. The service shows as one collapsed line; a
// click on its expander shows its operations below it, indented; a click on an
// operation shows it. The clock is the test's: each step moves it past the
// double-click time, so no two clicks pair up.
struct ListLine {
    int dark = 0;   // dark pixels on the line
    int left = -1;  // the leftmost dark pixel's column in the list, -1 none
};

class ShownWizard : public ASOAPWizardWindow {
public:
    ShownWizard(std::string url, formtest::ScriptedMouse& mouse) : fUrl(std::move(url)), fMouse(mouse) {}
    void OnOpen() override
    {
        ASOAPWizardWindow::OnOpen();
        open = FormIsOpen();
        SetText("vSoapURL", fUrl);
        DiscoverWebService(false);
        SetTimer(1);
        fMouse.AdvanceTicks(5);
    }
    void OnEvent27(int16_t) override
    {
        fMouse.AdvanceTicks(int32_t(TbDoubleClickTime()) + 5);
        // Only a hang ends it here: each step waits on what the form shows.
        if (++fTurns > 400) {
            End(0);
            return;
        }
        ListContext* list = ServicesList();
        TbWindow* w = TbWindowFromId(GetWindow());
        if (w == nullptr)
            return;
        UpdateListIfNeeded(list);
        const int16_t height = ListLineHeight(list);
        auto clickLine = [&](int16_t line, int16_t h) {
            fMouse.Click(int16_t(w->bounds.left + h),
                         int16_t(w->bounds.top + list->linesRect.top + (line - 1) * height + height / 2));
        };
        if (fStage == 0 && list->lineCount == 1) {
            // Until the form has drawn its list.
            if (!Shot(collapsed) || collapsed.front().dark == 0)
                return;
            ReadFormValues();
            clickLine(1, int16_t(list->linesRect.left + std::max<int16_t>(list->triangleWidth, 2) / 2));
            fStage = 1;
        } else if (fStage == 1 && list->lineCount == 4) {
            if (!Shot(expanded))
                return;
            // On the first operation's name, right of its icon.
            clickLine(2, int16_t(list->linesRect.left + 10 + list->triangleWidth + 30));
            fStage = 2;
        } else if (fStage == 2 && !GetText("vSoapMethodName").empty()) {
            if (!Shot(chosen))
                return;
            methodChosen = GetText("vSoapMethodName");
            // Discover again: the address the round reads back is the combo box's text.
            // Reading it again collapses the list and empties the operation shown.
            const TbRect r = GetObjectRect("bSoapDiscover");
            fMouse.Click(int16_t(w->bounds.left + (r.left + r.right) / 2), int16_t(w->bounds.top + (r.top + r.bottom) / 2));
            fStage = 3;
        } else if (fStage == 3 && Analysis() != nullptr && list->lineCount == 1 && GetText("vSoapMethodName").empty()) {
            // Read again: the list collapsed anew, no operation shown.
            rediscovered = true;
            urlAfter = GetText("vSoapURL");
            End(0);
        }
    }
    bool open = false;
    int servicesDark = 0, paramsDark = 0;
    std::vector<ListLine> collapsed, expanded, chosen;
    std::vector<std::string> urlChoices;
    std::string urlText, urlAfter, methodChosen;
    bool listBound = false, rediscovered = false;

private:
    // The combo box's array and the list's binding as the open form holds them.
    void ReadFormValues()
    {
        DialogHandle dialog = DialogOfWindow(TbWindowFromId(GetWindow()));
        if (dialog == nullptr)
            return;
        LanguageValueRecord urls;
        if (GetDialogVariable(dialog, "vSoapURL", urls)) {
            uint8_t text[256] = {};
            GetArrayElementText(urls, 0, text, 255);
            urlText.assign(reinterpret_cast<const char*>(text + 1), text[0]);
            for (int32_t i = 1; i <= urls.ArrayCount(); ++i) {
                GetArrayElementText(urls, i, text, 255);
                urlChoices.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
            }
        }
        // The value is lent by the dialog's store: not freed here.
        listBound = GetDialogLong(dialog, "hlSoapWebServiceDetails") == ListReference(ServicesList());
    }
    bool Shot(std::vector<ListLine>& lines)
    {
        TbWindow* w = TbWindowFromId(GetWindow());
        cairo_surface_t* screen = HostDisplayScreenSurface();
        const std::filesystem::path png =
            std::filesystem::temp_directory_path() / ("soap-wizard-" + std::to_string(::getpid()) + ".png");
        if (w == nullptr || screen == nullptr)
            return false;
        TbWindowsComposite(screen);
        if (!testsupport::SaveScreenPng(png))
            return false;
        cairo_surface_t* shot = testsupport::LoadPngArgb(png);
        std::filesystem::remove(png);
        if (shot == nullptr)
            return false;
        auto isDark = [&](int x, int y) { return (testsupport::ColorAt(shot, x, y) & 0xFFFFFF) < 0x404040; };
        // Dark pixels of the text in each list, where the form puts it.
        auto dark = [&](const std::string& object) {
            const TbRect r = GetObjectRect(object);
            int n = 0;
            for (int y = w->bounds.top + r.top + 2; y < w->bounds.top + r.bottom - 2; ++y)
                for (int x = w->bounds.left + r.left + 2; x < w->bounds.left + r.right - 2; ++x)
                    n += isDark(x, y) ? 1 : 0;
            return n;
        };
        servicesDark = dark("hlSoapWebServiceDetails");
        paramsDark = dark("lbSoapParams");
        ListContext* list = ServicesList();
        const int16_t height = ListLineHeight(list);
        lines.clear();
        for (int16_t line = 1; line <= 5; ++line) {
            ListLine seen;
            const int top = w->bounds.top + list->linesRect.top + (line - 1) * height;
            for (int y = top; y < top + height && y < w->bounds.top + list->linesRect.bottom; ++y)
                for (int x = list->linesRect.left; x < list->linesRect.right - 16; ++x)
                    if (isDark(w->bounds.left + x, y)) {
                        ++seen.dark;
                        if (seen.left < 0 || x - list->linesRect.left < seen.left)
                            seen.left = x - list->linesRect.left;
                    }
            lines.push_back(seen);
        }
        cairo_surface_destroy(shot);
        return true;
    }

    std::string fUrl;
    formtest::ScriptedMouse& fMouse;
    int fStage = 0;
    int fTurns = 0;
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
            formtest::ScriptedMouse mouse({});
            const std::string url = std::string("file://") + SEVENQ_SOAP_CALC_WSDL;
            ShownWizard wizard(url, mouse);
            wizard.DoModal(0, 0);
            auto lines = [](const std::vector<ListLine>& shown) {
                std::string out;
                for (const ListLine& l : shown)
                    out += std::to_string(l.dark) + "@" + std::to_string(l.left) + " ";
                return out;
            };
            testsupport::ChildReport("open", wizard.open);
            testsupport::ChildReport("method", wizard.methodChosen);
            testsupport::ChildReport("services", int64_t(wizard.servicesDark));
            testsupport::ChildReport("params", int64_t(wizard.paramsDark));
            testsupport::ChildReport("collapsed", lines(wizard.collapsed));
            testsupport::ChildReport("expanded", lines(wizard.expanded));
            testsupport::ChildReport("chosen", lines(wizard.chosen));
            testsupport::ChildReport("url text", wizard.urlText == url);
            testsupport::ChildReport("url choices", wizard.urlChoices == std::vector<std::string> { url });
            testsupport::ChildReport("bound", wizard.listBound);
            testsupport::ChildReport("rediscovered", wizard.rediscovered);
            testsupport::ChildReport("url after", wizard.urlAfter == url);
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ran"));
    EXPECT_TRUE(out.Bool("open")) << "the form runs open in its dialog context";
    EXPECT_TRUE(out.Bool("bound")) << "the list object shows the wizard's list";
    EXPECT_TRUE(out.Bool("url text")) << "the combo box holds the address typed";
    EXPECT_TRUE(out.Bool("url choices")) << "the addresses read are the combo box's choices";
    EXPECT_TRUE(out.Bool("rediscovered")) << "Discover pressed again read the document again";
    EXPECT_TRUE(out.Bool("url after")) << "the round read the address back from the combo box";
    // Per line of the list: its dark pixels @ the leftmost one's column.
    int dark[3][5] = {}, left[3][5] = {};
    const std::string shown[3] = { out.Text("collapsed"), out.Text("expanded"), out.Text("chosen") };
    for (int s = 0; s < 3; ++s) {
        std::istringstream in(shown[s]);
        char at = 0;
        for (int l = 0; l < 5; ++l)
            ASSERT_TRUE(in >> dark[s][l] >> at >> left[s][l]) << shown[s];
    }
    // Collapsed: the service's line alone (the next line no more than the edge of the
    // first's expander).
    EXPECT_GT(dark[0][0], 10) << shown[0];
    EXPECT_LT(dark[0][1], 10) << shown[0];
    // Expanded: its three operations below it, each drawn further right than the
    // service's own line begins (its icon and name at the next level).
    for (int l = 1; l <= 3; ++l) {
        EXPECT_GT(dark[1][l], 10) << shown[1];
        EXPECT_GT(left[1][l], left[1][0] + 8) << shown[1];
    }
    EXPECT_EQ(dark[1][4], 0) << shown[1];
    // The click on the first operation chose it: its line is drawn selected.
    EXPECT_NE(dark[2][1], dark[1][1]) << shown[1] << " / " << shown[2];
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
