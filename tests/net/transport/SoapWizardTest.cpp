// The web-service wizard driven round by round as a person answers it: a WSDL fetched
// from a peer on loopback, its services listed, an operation chosen and its proxy
// method made through the explorer's service; the recent addresses, a missing file, a
// moved document and a method without a name.
#include "net/transport/SoapWizard.h"

#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"

#include "app/services/ExplorerServices.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "host/InputState.h"
#include "host/Settings.h"
#include "net/web/BrowserLaunch.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "net/transport/HttpClient.h"
#include "net/web/WebSettings.h"
#include "tests/net/transport/LoopbackHarness.h"
#include "tests/net/transport/ScriptedHttpPeer.h"
#include "tests/net/xml/XmlFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Turns one entry of an indexed string list into a std::string, so an alert can be compared with
// the stored text instead of a copy of its wording. Byte 0 of the Str255 is the length and the
// characters start at byte 1. The buffer starts zeroed, so a lookup that writes nothing reads back
// as an empty string.
std::string Item(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Reads the whole service description from the path the build puts in the macro. Without the
// macro, or when the file can't be opened, the result is empty, and a test then has no document to
// drive the wizard with.
std::string CalcWsdl()
{
#ifdef SEVENQ_SOAP_CALC_WSDL
    std::ifstream in(SEVENQ_SOAP_CALC_WSDL, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
#else
    return {};
#endif
}

// The wizard's services list, an item a line: its text, icon and, for a service, "+"
// when expanded; the selected item marked "*"; operations indented below.
std::vector<std::string> ServiceItems(ASOAPWizardWindow& wizard)
{
    ListContext* list = wizard.ServicesList();
    // Rows are matched to the selection by handle, so two rows with the same text can't both be
    // marked for one selection.
    ListItemHandle chosen = GetSelectedListItem(list);
    std::vector<std::string> out;
    // Builds one line from the indent, text, icon number and marks: the selected operation "add"
    // with icon 502 becomes "  add 502 *". The item text carries its length in byte 0, like a
    // Str255.
    auto line = [&](ListItemHandle item, const char* indent) {
        uint8_t text[256] = {};
        GetListItemText(item, text);
        std::string shown = indent + std::string(reinterpret_cast<const char*>(text + 1), text[0]) + " " +
                            std::to_string((**item).iconId);
        // An item without a sublist gets no mark, so a missing "+" on a service means collapsed,
        // while on an operation it says nothing.
        if (SublistOf(item) != nullptr && IsItemExpanded(item, list))
            shown += " +";
        if (item == chosen)
            shown += " *";
        out.push_back(shown);
    };
    // Walks the item chain itself, not the visible rows, so the operations of a collapsed service
    // are listed too. It goes two levels deep, which is the depth of services and their
    // operations.
    for (ListItemHandle s = list->firstItem; s != nullptr; s = (**s).next) {
        line(s, "");
        for (ListItemHandle o = SublistOf(s); o != nullptr; o = (**o).next)
            line(o, "  ");
    }
    return out;
}

// What the replaced explorer service was last asked to make. The count tells a refusal (0) from
// one creation (1) and from a repeated one, which the name and text alone could not show.
struct Made {
    std::string name, text;
    int calls = 0;
};

// Runs the wizard without a person: a test queues its rounds first, then calls DoModal, which
// consumes them in order, and afterwards reads the window's fields. The settings, script, services
// and recent addresses are shared by the whole process, so SetUp puts them in a known state before
// each test.
class SoapWizardTest : public nettest::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        TheProxySettings() = ProxySettings {};
        DialogScript().Reset();
        const char prefix[] = "proxy_";
        // The prefix is a length-prefixed string: for "proxy_" byte 0 becomes 6 and the six
        // characters follow without a terminator. The expected names such as "proxy_add" depend on
        // this value.
        TheWebSettings().soapProxyPrefix[0] = uint8_t(std::strlen(prefix));
        std::memcpy(TheWebSettings().soapProxyPrefix + 1, prefix, std::strlen(prefix));
        made = Made {};
        // Records the request instead of creating a project method, and returns 0 as its result.
        // The lambda holds this fixture's address, so it must not stay installed after the fixture
        // is gone; TearDown replaces it.
        TheExplorerServices().CreateProjectMethodFromText = [this](const char* name, const char* text, bool) {
            made.name = name;
            made.text = text;
            ++made.calls;
            return int16_t(0);
        };
        // The recent addresses outlive a wizard window, and tests compare the full list, so
        // entries from an earlier test would break them.
        SoapWizardRecentURLs().clear();
    }
    void TearDown() override
    {
        // A freshly built ExplorerServices supplies the default callback, so nothing has to be
        // saved in SetUp.
        TheExplorerServices().CreateProjectMethodFromText = ExplorerServices {}.CreateProjectMethodFromText;
        DialogScript().Reset();
        TheProxySettings() = ProxySettings {};
        ComponentFixture::TearDown();
    }
    // Queues one pass of the wizard's form: the values put into its fields, then the name of the
    // object acted on. It must be called before DoModal, and the order of calls is the order in
    // which the steps are played.
    void Round(DialogVariables values, const std::string& object)
    {
        DialogScript().Push(DialogScriptStep::Form(kSoapWizardForm, std::move(values), object));
    }
    // Queues the OK that dismisses an alert. It belongs directly after the round that raises the
    // alert, because the alert takes the next step of the script.
    void Alert() { DialogScript().Push(DialogScriptStep::Form("attention", {}, "bOK")); }
    // The alerts shown, in order.
    static std::vector<std::string> Alerts()
    {
        std::vector<std::string> out;
        // The recorded rounds include the wizard's own form as well as the alerts. The message
        // variable "mess0" picks out the alerts.
        for (const DialogVariables& v : DialogScript().FormRounds()) {
            auto it = v.find("mess0");
            if (it != v.end())
                out.push_back(it->second);
        }
        return out;
    }
    // The content length is counted from the body in bytes, so the reader knows where the document
    // ends without waiting for the connection to close.
    static std::string Http200(const std::string& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }

    xmltest::ProgramResources resources;
    Made made;
};

// Covers the full path: fetch, choose, create. List positions count the service as 1 and its
// operations after it, even while it is collapsed, so "2" is add, "3" is echo and "4" is fail.
TEST_F(SoapWizardTest, AFetchedWsdlListsItsOperationsAndMakesAProxyMethod)
{
    const std::string wsdl = CalcWsdl();
    ASSERT_FALSE(wsdl.empty()) << "the gSOAP test service's WSDL was not built";
    nettest::ScriptedHttpPeer peer;
    peer.Serve({ Http200(wsdl) });
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/calc.wsdl";
    Round({ { "vSoapURL", url } }, "bSoapDiscover");
    Round({ { "hlSoapWebServiceDetails", "2" } }, "hlSoapWebServiceDetails");
    // No values are passed, so the method is made with the name the wizard filled in itself, the
    // prefix plus the operation: "proxy_" and "add".
    Round({}, "bCreateUse");
    ASOAPWizardWindow wizard;
    wizard.DoModal(0, 0);

    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // on the request line.
    EXPECT_EQ(peer.Received().rfind("GET /calc.wsdl HTTP/1.1\r\n", 0), 0u);
    // The service's item with its operations below; the one chosen opened it.
    EXPECT_EQ(ServiceItems(wizard),
              (std::vector<std::string> { "calc 1306 +", "  add 502 *", "  echo 502", "  fail 502" }));
    EXPECT_EQ(wizard.GetComboChoices("vSoapURL"), std::vector<std::string> { url });
    EXPECT_EQ(wizard.GetText("vSoapURL"), url);
    EXPECT_EQ(wizard.GetText("vSoapMethodName"), "proxy_add");
    // The call address comes from the service's description, not from the address it was fetched
    // from, which is why the peer's port is absent.
    EXPECT_EQ(wizard.GetText("vSoapMethodURL"), "http://127.0.0.1/calc");
    EXPECT_EQ(wizard.GetText("vSoapNameSpace"), "urn:calc");
    EXPECT_EQ(wizard.GetText("saSoapMethoddetails"), "Service definition of function ns__add");
    // The three arrays are parallel: index 0 of each describes "a", an int passed in, and index 2
    // describes "result", an int coming out.
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamNameList"), (std::vector<std::string> { "a", "b", "result" }));
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamTypeList"), (std::vector<std::string> { "int", "int", "int" }));
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamInOutList"), (std::vector<std::string> { "in", "in", "out" }));
    EXPECT_EQ(SoapWizardRecentURLs(), std::vector<std::string> { url });
    ASSERT_EQ(made.calls, 1);
    EXPECT_EQ(made.name, "proxy_add");
    // Input rows become $1 and $2 in row order, and the output row is returned through $0. Lines
    // of method text end in a carriage return alone.
    EXPECT_NE(made.text.find("SOAP ADD PARAMETER(\"a\";$1)\rSOAP ADD PARAMETER(\"b\";$2)\r"), std::string::npos)
        << made.text;
    EXPECT_NE(made.text.find("SOAP CALL(\"http://127.0.0.1/calc\";\"\";\"add\";\"urn:calc\";SOAP Rpc)\r"),
              std::string::npos)
        << made.text;
    EXPECT_NE(made.text.find("SOAP GET RESULT($0;\"result\";*)"), std::string::npos) << made.text;
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(SoapWizardTest, AServiceIsListedCollapsedAndChoosingItShowsNoOperation)
{
    const std::string wsdl = CalcWsdl();
    ASSERT_FALSE(wsdl.empty());
    const std::string path = testing::TempDir() + "/wizard_calc_service.wsdl";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the wizard reads it.
    std::ofstream(path, std::ios::binary) << wsdl;
    Round({ { "vSoapURL", "file://" + path } }, "bSoapDiscover");
    Round({ { "hlSoapWebServiceDetails", "1" } }, "hlSoapWebServiceDetails");
    // A place past the items chooses nothing and changes nothing.
    Round({ { "hlSoapWebServiceDetails", "9" } }, "hlSoapWebServiceDetails");
    ASOAPWizardWindow wizard;
    wizard.DoModal(0, 0);
    std::remove(path.c_str());
    EXPECT_EQ(ServiceItems(wizard),
              (std::vector<std::string> { "calc 1306 *", "  add 502", "  echo 502", "  fail 502" }));
    // With a service selected there is no operation to make a method from, so the button is off
    // and the method name stays empty.
    EXPECT_FALSE(wizard.IsEnabled("bCreateUse"));
    EXPECT_EQ(wizard.GetText("vSoapMethodName"), "");
    EXPECT_TRUE(wizard.GetTextArray("hlSoapParamNameList").empty());
    EXPECT_FALSE(wizard.GetText("saSoapMethoddetails").empty());
}

// Works on echo's two rows. The first is renamed to "words", "new_arg" is added as a third and
// made an int output, then the second is deleted. What is left is "words", string, in, and
// "new_arg", int, out.
TEST_F(SoapWizardTest, RowsAreEditedAddedAndDeleted)
{
    const std::string wsdl = CalcWsdl();
    ASSERT_FALSE(wsdl.empty());
    const std::string path = testing::TempDir() + "/wizard_calc.wsdl";
    std::ofstream(path, std::ios::binary) << wsdl;
    Round({ { "vSoapURL", "file://" + path } }, "bSoapDiscover");
    Round({ { "hlSoapWebServiceDetails", "3" } }, "hlSoapWebServiceDetails");
    Round({ { "lbSoapParams", "1" } }, "lbSoapParams");
    Round({ { "vSoapParamName", "words" } }, "vSoapParamName");
    // The added row becomes the current one: the type and direction rounds that follow change it
    // without selecting it first.
    Round({}, "bNew");
    Round({ { "vSoapParamType", "int" } }, "vSoapParamType");
    Round({ { "vSoapParamOut", "1" } }, "vSoapParamOut");
    // Selecting again matters here, since the new row is still current and the delete would
    // otherwise take that one.
    Round({ { "lbSoapParams", "2" } }, "lbSoapParams");
    Round({}, "bDelete");
    ASOAPWizardWindow wizard;
    wizard.DoModal(0, 0);
    EXPECT_EQ(wizard.GetText("vSoapMethodName"), "proxy_echo");
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamNameList"), (std::vector<std::string> { "words", "new_arg" }));
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamTypeList"), (std::vector<std::string> { "string", "int" }));
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamInOutList"), (std::vector<std::string> { "in", "out" }));
    EXPECT_TRUE(wizard.IsEnabled("bDelete"));
    std::remove(path.c_str());
}

TEST_F(SoapWizardTest, FailedFetchesAreToldAndLeaveTheListsEmpty)
{
    nettest::ScriptedHttpPeer moved;
    // The redirect is not followed. The new location is shown in the alert instead, so nothing has
    // to listen at that address.
    moved.Serve({ "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere.wsdl\r\nContent-Length: 0\r\n\r\n" });
    const std::string movedUrl = "http://127.0.0.1:" + std::to_string(moved.Port()) + "/calc.wsdl";
    // A document read first: what it listed goes with the next fetch, whatever its end.
    const std::string path = testing::TempDir() + "/wizard_calc_failed.wsdl";
    std::ofstream(path, std::ios::binary) << CalcWsdl();
    Round({ { "vSoapURL", "file://" + path } }, "bSoapDiscover");
    Round({ { "vSoapURL", "file:///nonexistent/dir/none.wsdl" } }, "bSoapDiscover");
    Alert();
    Round({ { "vSoapURL", movedUrl } }, "bSoapDiscover");
    Alert();
    ASOAPWizardWindow wizard;
    wizard.DoModal(0, 0);
    const auto alerts = Alerts();
    // Stops the test before the indexing below, which would read past the end if an alert were
    // missing.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], Item(90, 99));
    // Without this, an absent string would make the comparison above pass as empty against empty.
    EXPECT_FALSE(alerts[0].empty());
    EXPECT_EQ(alerts[1], Item(90, 100) + "http://127.0.0.1:1/elsewhere.wsdl");
    EXPECT_TRUE(ServiceItems(wizard).empty());
    EXPECT_TRUE(wizard.GetTextArray("hlSoapParamNameList").empty());
    // Each address tried is a choice of the field, the newest first.
    EXPECT_EQ(wizard.GetComboChoices("vSoapURL"),
              (std::vector<std::string> { movedUrl, "file:///nonexistent/dir/none.wsdl", "file://" + path }));
    std::remove(path.c_str());
    EXPECT_FALSE(wizard.IsEnabled("bCreateUse"));
    EXPECT_EQ(made.calls, 0);
}

TEST_F(SoapWizardTest, AChosenFileIsReadButAMethodWithoutANameOrWithAForeignOneIsNotMade)
{
    const std::string wsdl = CalcWsdl();
    ASSERT_FALSE(wsdl.empty());
    const std::string path = testing::TempDir() + "/wizard_calc2.wsdl";
    std::ofstream(path, std::ios::binary) << wsdl;
    // The document chosen with the open-document dialog.
    Round({}, "bBrowse");
    // The file dialog opens from within the browse round, so its answer must be the next step. The
    // chosen document is read at once: the round after it selects an operation with no discover
    // step between.
    DialogScript().Push(DialogScriptStep::Open({ path }));
    Round({ { "hlSoapWebServiceDetails", "2" } }, "hlSoapWebServiceDetails");
    Round({ { "vSoapMethodName", "" } }, "bCreateUse");
    Alert();
    // A quotation mark is refused with a different message from the one for an empty name, and
    // neither attempt reaches the explorer's service.
    Round({ { "vSoapMethodName", "proxy\"add" } }, "bCreateUse");
    Alert();
    ASOAPWizardWindow wizard;
    wizard.DoModal(0, 0);
    EXPECT_EQ(wizard.GetText("vSoapURL"), "file://" + path);
    EXPECT_EQ(wizard.GetText("vSoapMethodURL"), "http://127.0.0.1/calc");
    EXPECT_EQ(made.calls, 0);
    EXPECT_EQ(Alerts(), (std::vector<std::string> { Item(94, 16), Item(94, 4) }));
    EXPECT_FALSE(Item(94, 16).empty());
    std::remove(path.c_str());
}

TEST_F(SoapWizardTest, ShiftOpensTheAddressInTheBrowserAndFetchesNothing)
{
    namespace fs = std::filesystem;
    testsupport::TempDir home;
    const fs::path browser = home.path() / "browse";
    const fs::path written = home.path() / "browse.out";
    {
        std::ofstream script(browser);
        script << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" << written.string() << ".part\"\n"
               << "mv \"" << written.string() << ".part\" \"" << written.string() << "\"\n";
    }
    fs::permissions(browser, fs::perms::owner_all);
    ScopedEnv env;
    // The configuration directory must be redirected before the settings path is asked for below,
    // so that the browser command is written under the temporary directory and not into the user's
    // own settings.
    env.Set("XDG_CONFIG_HOME", (home.path() / "config").string());
    // Drops any browser command remembered from before, so the one stored below is looked up.
    ForgetBrowserCommand();
    {
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(store.SetString("http\\shell\\open\\command", "", browser.string()), SettingsStatus::Ok);
    }
    // Supplies a port for the address but is given no reply to serve, since Shift hands the
    // address to the browser.
    nettest::ScriptedHttpPeer peer;
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/calc.wsdl";
    Round({ { "vSoapURL", url } }, "bSoapDiscover");
    // The key has to stay down while DoModal plays the round, and is released afterwards so that
    // later tests don't start with Shift held.
    HostInputSetKey(kHostKeyShift, true);
    ASOAPWizardWindow wizard;
    wizard.DoModal(0, 0);
    HostInputSetKey(kHostKeyShift, false);
    // The remembered command points into the temporary directory, which goes away with this test.
    ForgetBrowserCommand();
    // The browser writes its arguments once; a generous bound only catches a hang.
    for (int i = 0; i < 3000 && !fs::exists(written); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The wait lasts at most 3000 times 20 ms, a minute. If the file never appeared, this stream
    // reads nothing and the comparison fails.
    std::ifstream in(written);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[" + url + "]\n");
    EXPECT_TRUE(ServiceItems(wizard).empty());
    EXPECT_EQ(SoapWizardRecentURLs(), std::vector<std::string> { url });
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(SoapWizardTest, ADocumentOperationsRowsAreItsElementsChildren)
{
    // A document-style service whose message parts name schema elements instead of types. The
    // wizard must look inside Add to find "a" and "b", and inside AddResponse to find "sum",
    // instead of showing one row called "parameters".
    const std::string wsdl =
        "<?xml version=\"1.0\"?><definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:tns=\"urn:doc\" targetNamespace=\"urn:doc\"><types><xs:schema targetNamespace=\"urn:doc\">"
        "<xs:element name=\"Add\"><xs:complexType><xs:sequence><xs:element name=\"a\" type=\"xs:int\"/>"
        "<xs:element name=\"b\" type=\"xs:int\"/></xs:sequence></xs:complexType></xs:element>"
        "<xs:element name=\"AddResponse\"><xs:complexType><xs:sequence><xs:element name=\"sum\" type=\"xs:int\"/>"
        "</xs:sequence></xs:complexType></xs:element></xs:schema></types>"
        "<message name=\"AddIn\"><part name=\"parameters\" element=\"tns:Add\"/></message>"
        "<message name=\"AddOut\"><part name=\"parameters\" element=\"tns:AddResponse\"/></message>"
        "<portType name=\"PT\"><operation name=\"Add\"><input message=\"tns:AddIn\"/>"
        "<output message=\"tns:AddOut\"/></operation></portType>"
        "<binding name=\"B\" type=\"tns:PT\"><soap:binding style=\"document\" "
        "transport=\"http://schemas.xmlsoap.org/soap/http\"/><operation name=\"Add\">"
        "<soap:operation soapAction=\"urn:doc#Add\"/><input><soap:body use=\"literal\"/></input>"
        "<output><soap:body use=\"literal\"/></output></operation></binding>"
        "<service name=\"Calc\"><port name=\"P\" binding=\"tns:B\"><soap:address "
        "location=\"http://127.0.0.1:9/doc\"/></port></service></definitions>";
    const std::string path = testing::TempDir() + "/wizard_doc.wsdl";
    std::ofstream(path, std::ios::binary) << wsdl;
    Round({ { "vSoapURL", "file://" + path } }, "bSoapDiscover");
    Round({ { "hlSoapWebServiceDetails", "2" } }, "hlSoapWebServiceDetails");
    Round({}, "bCreateUse");
    ASOAPWizardWindow wizard;
    wizard.DoModal(0, 0);
    std::remove(path.c_str());
    // A document operation's icon is the one of operations with complex parts.
    EXPECT_EQ(ServiceItems(wizard), (std::vector<std::string> { "Calc 1306 +", "  Add 698 *" }));
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamNameList"), (std::vector<std::string> { "a", "b", "sum" }));
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamTypeList"), (std::vector<std::string> { "int", "int", "int" }));
    EXPECT_EQ(wizard.GetTextArray("hlSoapParamInOutList"), (std::vector<std::string> { "in", "in", "out" }));
    // The input names no namespace: the schema's target namespace stands for it.
    EXPECT_EQ(wizard.GetText("vSoapNameSpace"), "urn:doc");
    // This description has no documentation text, so the details field shows a stock string from
    // the list.
    EXPECT_EQ(wizard.GetText("saSoapMethoddetails"), Item(94, 18));
    ASSERT_EQ(made.calls, 1);
    // The request's root element is made in the schema's namespace, the same one the field shows.
    EXPECT_NE(made.text.find("$namespace:=\"urn:doc\"\r$root:=DomCreateDocument(\"Add\";$namespace)\r"),
              std::string::npos)
        << made.text;
    EXPECT_NE(made.text.find("$ressubelem:=DomFindElement($resroot;\"sum\")\rDomElementValue($ressubelem;$0)\r"),
              std::string::npos)
        << made.text;
    EXPECT_NE(made.text.find("\"urn:doc#Add\";\"Add\";\"urn:doc\";SOAP Xml Both)"), std::string::npos) << made.text;
}

// The list holds 15 addresses, newest first. After /1 to /16 it runs from /16 down to /2, with /1
// dropped.
TEST(SoapWizardRecent, ASixteenthAddressDropsTheOldest)
{
    SoapWizardRecentURLs().clear();
    for (int i = 1; i <= 16; ++i)
        RememberSoapWizardURL("http://127.0.0.1/" + std::to_string(i));
    // An address already in the list is not added twice and does not move: /16 stays in front and
    // the size stays the same.
    RememberSoapWizardURL("http://127.0.0.1/9");
    const auto& urls = SoapWizardRecentURLs();
    ASSERT_EQ(urls.size(), kSoapWizardRecentURLs);
    EXPECT_EQ(urls.front(), "http://127.0.0.1/16");
    EXPECT_EQ(urls.back(), "http://127.0.0.1/2");
    SoapWizardRecentURLs().clear();
}

} // namespace
