#include "net/transport/SoapWizard.h"

#include "framework/text/IndexedStrings.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "framework/windows/VNativeEvent.h"
#include "net/transport/HttpClient.h"
#include "net/transport/NetBufferPool.h"
#include "net/transport/NetCallBlock.h"
#include "net/transport/WsdlReader.h"
#include "net/web/BrowserLaunch.h"
#include "net/web/WebSettings.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/dialogs/DocumentFolders.h"
#include "toolbox/Events.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr int16_t kErrorCodesList = 90;
constexpr int16_t kFileErrorItem = 99;
constexpr int16_t kMovedItem = 100;
constexpr int16_t kWizardList = 94;
constexpr int16_t kConnectionItem = 5;
constexpr int16_t kBadNameItem = 4;
constexpr int16_t kUnreadableItem = 9;
constexpr int16_t kNotResolvedItem = 10;
constexpr int16_t kNoNameItem = 16;
constexpr int16_t kChooseItem = 17;
constexpr int16_t kNoDocumentationItem = 18;
constexpr int16_t kStatusList = 1110;

constexpr const char* kServicesList = "hlSoapWebServiceDetails";
constexpr const char* kURL = "vSoapURL";
constexpr const char* kParamsList = "lbSoapParams";
constexpr const char* kNames = "hlSoapParamNameList";
constexpr const char* kTypes = "hlSoapParamTypeList";
constexpr const char* kInOut = "hlSoapParamInOutList";
constexpr const char* kDetails = "saSoapMethoddetails";

ASOAPWizardWindow* gOpenWizard = nullptr;

std::string Item(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string PText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

bool StartsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

} // namespace

std::vector<std::string>& SoapWizardRecentURLs()
{
    static std::vector<std::string> urls;
    return urls;
}

void RememberSoapWizardURL(const std::string& url)
{
    auto& urls = SoapWizardRecentURLs();
    if (std::find(urls.begin(), urls.end(), url) != urls.end())
        return;
    urls.insert(urls.begin(), url);
    if (urls.size() > kSoapWizardRecentURLs)
        urls.resize(kSoapWizardRecentURLs);
}

void ASOAPWizardProgress(void* dialog, int16_t kind, int32_t value)
{
    if (dialog != nullptr)
        static_cast<ASOAPWizardWindow*>(dialog)->ShowProgress(kind, value);
}

ASOAPWizardWindow* OpenedSoapWizard() { return gOpenWizard; }

void OpenSoapWizard()
{
    // One wizard: while it runs it is the front dialog already.
    if (gOpenWizard != nullptr)
        return;
    LoadWebSettings();
    ASOAPWizardWindow wizard;
    wizard.SetTitle("Web Service Wizard");
    wizard.DoModal(0, 0);
}

ASOAPWizardWindow::ASOAPWizardWindow() : VDial7Q(nullptr, kSoapWizardForm)
{
    InitListContext(&fServices, 0, 255);
}

ASOAPWizardWindow::~ASOAPWizardWindow()
{
    DisposeList(&fServices);
    if (gOpenWizard == this)
        gOpenWizard = nullptr;
}

void ASOAPWizardWindow::OnPreOpen()
{
    gOpenWizard = this;
    EnableObject("bCreateUse", false);
    SetComboChoices(kURL, SoapWizardRecentURLs());
}

void ASOAPWizardWindow::OnOpen()
{
    fLines.clear();
    ClearList(&fServices);
    ShowServicesList();
    SetRows({});
    SetText(kURL, "");
    SetLong("rbSoapWSDL", 1);
    SetLong("rbSoapManual", 0);
    for (const char* name : { "vSoapMethodName", "vSoapMethodURL", "vSoapSoapAction", "vSoapNameSpace" })
        SetText(name, "");
    SetLongText(kDetails, Item(kWizardList, kChooseItem));
    EnableObject("bCreateUse", false);
    EnableObject("bDelete", false);
    ShowObject("Stat_@", false);
    ShowRowEditor(false);
}

void ASOAPWizardWindow::OnClose()
{
    EnableObject("bCreateUse", false);
    fClicked = nullptr;
    fLines.clear();
    fAnalysis.reset();
    if (gOpenWizard == this)
        gOpenWizard = nullptr;
}

void ASOAPWizardWindow::ShowProgress(int16_t kind, int32_t value)
{
    static const int16_t kItems[] = { 20, 22, 23, 25, 21, 24 };
    if (value <= 100) {
        fThermometer = value;
        SetLong("Stat_vThermometer", value);
    }
    if (kind >= 1 && kind <= 6)
        SetText("Stat_vStatus", Item(kStatusList, kItems[kind - 1]));
}

void ASOAPWizardWindow::Tell(const std::string& message)
{
    SetLongText(kDetails, message);
    AlertDialogText(message);
}

void ASOAPWizardWindow::DiscoverWebService(bool shiftDown)
{
    const std::string url = GetText(kURL);
    ShowObject("Stat_@", true);
    ShowProgress(1, 0);
    RememberSoapWizardURL(url);
    ShowProgress(0, 5);
    fClicked = nullptr;
    // The services listed go with the analysis they came from.
    fAnalysis.reset();
    FillServices();
    ClearOperation();

    const bool isFile = StartsWith(url, "file://");
    std::string document;
    bool failed = false;
    int32_t failure = 0;
    auto finish = [&] {
        // Every address tried is a choice from now on, whatever became of it.
        SetComboChoices(kURL, SoapWizardRecentURLs());
        ShowProgress(0, 100);
        ShowObject("Stat_@", false);
        EnableObject("vSoapURL", true);
    };
    if (shiftDown) {
        OpenURL(isFile ? url.substr(7) : url);
        finish();
        return;
    }
    if (isFile) {
        ShowProgress(5, 15);
        std::ifstream in(url.substr(7), std::ios::binary | std::ios::ate);
        // The size is known before anything is read: a file past the limit is refused.
        const std::streamoff size = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
        if (!in || size < 0 || uint64_t(size) > kSoapWizardFileLimit) {
            failed = true;
        } else {
            in.seekg(0);
            document.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            ShowProgress(6, 40);
        }
    } else {
        Net_BufferPool chain;
        chain.AddTextSegment(false);
        HTTP http(url.c_str(), false, nullptr, false, false, true);
        http.progress = ASOAPWizardProgress;
        http.progressData = this;
        http.bodyChain = &chain;
        ShowProgress(2, 15);
        const int16_t result = http.SendRequest(kHttpGet);
        if (result != 0) {
            failed = true;
            failure = result;
        } else {
            const int16_t status = http.GetStatusCode();
            if (status >= 301 && status <= 399) {
                char* location = nullptr;
                http.GetHeaderValue("Location", &location);
                const std::string where = location != nullptr ? location : "";
                delete[] location;
                AlertDialogText(Item(kErrorCodesList, kMovedItem) + where);
                finish();
                return;
            }
            if (status != 200) {
                uint8_t line[256] = { 0 };
                http.GetStatusLine(line);
                AlertDialogText(status != 0 ? PText(line) : Item(kWizardList, kConnectionItem));
                finish();
                return;
            }
            const void* data = nullptr;
            const int32_t length = http.GetResponseBody(&data);
            if (data != nullptr && length > 0)
                document.assign(static_cast<const char*>(data), size_t(length));
            ShowProgress(0, 40);
        }
    }
    // The choice equal to the URL is the one shown chosen.
    SetComboChoices(kURL, SoapWizardRecentURLs());
    if (failed) {
        const std::string message = isFile                          ? Item(kErrorCodesList, kFileErrorItem)
                                    : failure == kNetErrNotResolved ? Item(kWizardList, kNotResolvedItem)
                                                                    : Item(kWizardList, kConnectionItem);
        FillServices();
        Tell(message);
        finish();
        return;
    }
    ShowProgress(4, fThermometer);
    fAnalysis = std::make_unique<WSDLAnalyzer>();
    fAnalysis->progress = [this](int32_t value) { ShowProgress(0, value); };
    fAnalysis->SetSource(document.data(), document.size());
    fAnalysis->Parse();
    ShowProgress(0, 99);
    if (fAnalysis->GetStatus() != WSDLAnalyzer::kAnalysed) {
        fAnalysis.reset();
        ShowProgress(0, 100);
        AlertDialogText(Item(kWizardList, kUnreadableItem));
    } else {
        FillServices();
        SetLongText(kDetails, "");
    }
    finish();
}

namespace {

// A name as an item's text (cut to the list's limit by the list).
void ItemText(const std::string& name, Str255 out)
{
    out[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(out + 1, name.data(), out[0]);
}

} // namespace

void ASOAPWizardWindow::ShowServicesList()
{
    // The object shows the list its variable names; a round without the form has none.
    SetListReference(kServicesList, FormIsOpen() ? ListReference(&fServices) : 0);
}

void ASOAPWizardWindow::FillServices()
{
    fLines.clear();
    ClearList(&fServices);
    WSDL_Definition* def = fAnalysis ? fAnalysis->Definition() : nullptr;
    if (def != nullptr)
        for (size_t s = 0; s < def->services.Size(); ++s) {
            WSDL_Service& service = *def->services.At(s);
            Str255 text;
            ItemText(service.name, text);
            fLines.push_back({ s, -1 });
            ListItemHandle item = AppendListItem(&fServices, text, 0, 0, intptr_t(fLines.size()), nullptr, 0, 0, 0,
                                                 &fServices.firstItem, &fServices.lastItem);
            if (item == nullptr)
                break;
            (**item).iconId = kSoapServiceIcon;
            ListItemHandle first = nullptr, last = nullptr;
            for (size_t o = 0; o < service.operationInfos.Size(); ++o) {
                const WSDL_OperationInfo& info = *service.operationInfos.At(o);
                ItemText(info.OperationName(), text);
                fLines.push_back({ s, int32_t(o) });
                ListItemHandle op = AppendListItem(&fServices, text, 0, 0, intptr_t(fLines.size()), nullptr, 0, 0, 0,
                                                   &first, &last);
                if (op == nullptr)
                    break;
                const int32_t kind = info.StyleCode();
                (**op).iconId = kind >= 1 && kind <= 5 ? kSoapComplexOperationIcon : kSoapOperationIcon;
            }
            // A service shows collapsed, its operations below it.
            (**item).sublist = first;
            (**item).expanded = 0;
        }
    fServices.dirty = 1;
    ShowServicesList();
}

void ASOAPWizardWindow::ClearOperation()
{
    EnableObject("bCreateUse", false);
    for (const char* name : { "vSoapMethodName", "vSoapMethodURL", "vSoapSoapAction", "vSoapNameSpace" })
        SetText(name, "");
    SetRows({});
}

void ASOAPWizardWindow::SetRows(const std::vector<ProxyParameter>& rows)
{
    std::vector<std::string> names, types, directions;
    for (const ProxyParameter& r : rows) {
        names.push_back(r.name);
        types.push_back(r.type);
        directions.push_back(r.out ? "out" : "in");
    }
    SetTextArray(kNames, names);
    SetTextArray(kTypes, types);
    SetTextArray(kInOut, directions);
    SetListSelection(kParamsList, 0);
    EnableObject("bDelete", !rows.empty());
}

std::vector<ProxyParameter> ASOAPWizardWindow::Rows() const
{
    const auto names = GetTextArray(kNames);
    const auto types = GetTextArray(kTypes);
    const auto directions = GetTextArray(kInOut);
    std::vector<ProxyParameter> rows;
    for (size_t i = 0; i < names.size(); ++i)
        rows.push_back({ names[i], i < types.size() ? types[i] : std::string(),
                         i < directions.size() && directions[i] == "out" });
    return rows;
}

void ASOAPWizardWindow::AddParameterRows(const WSDL_OperationInfo& info, bool output,
                                         std::vector<ProxyParameter>& rows) const
{
    const WsdlArgumentList& parts = output ? info.outputParts : info.inputParts;
    XML_Schema_Analyzer* schema = fAnalysis && fAnalysis->Definition() ? fAnalysis->Definition()->SchemaAnalyzer()
                                                                       : nullptr;
    for (size_t i = 0; i < parts.Size(); ++i) {
        const WSDL_ArgumentInfo& part = *parts.At(i);
        if (info.StyleCode() == kWsdlStyleDocument && !part.element.empty() && schema != nullptr) {
            // The element's own sub-elements are the rows.
            auto tree = schema->AnalyzeTypeTree(part.element);
            for (size_t k = 0; k < tree->Size(); ++k) {
                const WSDL_ArgumentInfo& sub = *tree->At(k);
                const size_t slash = sub.name.rfind('/');
                rows.push_back({ slash == std::string::npos ? sub.name : sub.name.substr(slash + 1),
                                 WsdlWithoutPrefix(sub.type), output });
            }
            continue;
        }
        rows.push_back({ part.name, part.type, output });
    }
}

void ASOAPWizardWindow::ShowOperation(int32_t item)
{
    if (item < 1 || size_t(item) > fLines.size()) {
        ShowRowEditor(false);
        return;
    }
    if (ListItemHandle found = FindAndExpandByData(&fServices, intptr_t(item), 0))
        SelectListItem(&fServices, found, false, -1);
    ShowItem(size_t(item - 1));
}

void ASOAPWizardWindow::ShowSelectedItem()
{
    ListItemHandle item = GetSelectedListItem(&fServices);
    if (item == nullptr) {
        ShowRowEditor(false);
        return;
    }
    const intptr_t place = (**item).data;
    if (place >= 1 && size_t(place) <= fLines.size())
        ShowItem(size_t(place - 1));
}

void ASOAPWizardWindow::OnClickEvent(const std::string& object, int16_t, const TbRect&, int32_t)
{
    if (object == kServicesList)
        ShowSelectedItem();
}

void ASOAPWizardWindow::ShowItem(size_t place)
{
    ShowRowEditor(false);
    if (place >= fLines.size() || !fAnalysis || fAnalysis->Definition() == nullptr)
        return;
    const Line& at = fLines[place];
    WSDL_Service& service = *fAnalysis->Definition()->services.At(at.service);
    if (at.operation < 0) {
        fClicked = nullptr;
        ClearOperation();
        SetLongText(kDetails, service.documentation.empty() ? Item(kWizardList, kChooseItem) : service.documentation);
        return;
    }
    fClicked = service.operationInfos.At(size_t(at.operation));
    const WSDL_OperationInfo& info = *fClicked;
    SetText("vSoapMethodName", PText(TheWebSettings().soapProxyPrefix) + info.OperationName());
    SetText("vSoapMethodURL", info.PortAddress());
    SetText("vSoapSoapAction", info.SoapAction());
    std::string ns = info.InputNamespace();
    if (ns.empty())
        if (XML_Schema_Analyzer* schema = fAnalysis->Definition()->SchemaAnalyzer())
            ns = schema->GetTargetNamespace();
    SetText("vSoapNameSpace", ns);
    SetLongText(kDetails, info.Documentation().empty() ? Item(kWizardList, kNoDocumentationItem) : info.Documentation());
    EnableObject("bCreateUse", true);
    std::vector<ProxyParameter> rows;
    AddParameterRows(info, false, rows);
    AddParameterRows(info, true, rows);
    SetRows(rows);
}

void ASOAPWizardWindow::ShowRowEditor(bool shown)
{
    for (const char* pattern : { "vSoapParam@", "Prop@" }) {
        ShowObject(pattern, shown);
        EnableObject(pattern, shown);
    }
}

void ASOAPWizardWindow::LoadRow(int32_t row)
{
    const auto rows = Rows();
    if (row < 1 || size_t(row) > rows.size())
        return;
    ShowRowEditor(true);
    const ProxyParameter& r = rows[size_t(row - 1)];
    SetText("vSoapParamName", r.name);
    SetText("vSoapParamType", r.type);
    SetLong("vSoapParamIn", r.out ? 0 : 1);
    SetLong("vSoapParamOut", r.out ? 1 : 0);
}

void ASOAPWizardWindow::WriteRow(const std::string& column, const std::string& value)
{
    const int32_t row = GetListSelection(kParamsList);
    auto values = GetTextArray(column);
    if (row < 1 || size_t(row) > values.size())
        return;
    values[size_t(row - 1)] = value;
    SetTextArray(column, values);
    SetListSelection(kParamsList, row);
}

ProxyGenerateResult ASOAPWizardWindow::GenerateProxyMethod(CodeGenerator& generator, const std::string& methodName)
{
    ProxyMethodSource source;
    source.methodName = methodName;
    source.url = GetText("vSoapURL");
    source.endpoint = GetText("vSoapMethodURL");
    source.soapAction = GetText("vSoapSoapAction");
    source.nameSpace = GetText("vSoapNameSpace");
    source.rows = Rows();
    source.prefix = PText(TheWebSettings().soapProxyPrefix);
    if (fClicked != nullptr) {
        source.operationName = fClicked->OperationName();
        source.documentStyle = fClicked->StyleCode() == kWsdlStyleDocument;
        source.hasInputPart = !fClicked->inputParts.Empty();
        if (source.hasInputPart)
            source.inputElement = fClicked->inputParts.At(0)->element;
    }
    return GenerateProxyMethodText(generator, source);
}

void ASOAPWizardWindow::CreateProxy()
{
    const std::string name = GetText("vSoapMethodName");
    if (name.empty()) {
        AlertDialogText(Item(kWizardList, kNoNameItem));
        return;
    }
    CodeGenerator generator;
    if (GenerateProxyMethod(generator, name) != kProxyGenerated) {
        Tell(Item(kWizardList, kBadNameItem));
        return;
    }
    generator.CreateMethod(name);
}

void ASOAPWizardWindow::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "bSoapDiscover") {
        if (!GetText("vSoapURL").empty())
            DiscoverWebService((CurrentEventModifiers() & kModifierShift) != 0);
    } else if (object == "bBrowse") {
        std::vector<std::string> files;
        if (SelectDocuments("", "Choose a WSDL document", "WSDL", 0, files) && !files.empty()) {
            SetText("vSoapURL", "file://" + files.front());
            DiscoverWebService(false);
        }
    } else if (object == kServicesList) {
        // On the open form the list holds the choice; a round without it names the item.
        if (FormIsOpen())
            ShowSelectedItem();
        else
            ShowOperation(GetLong(kServicesList));
        ShowServicesList();
    } else if (object == kParamsList || object == kNames || object == kTypes || object == kInOut) {
        LoadRow(GetListSelection(kParamsList));
    } else if (object == "bNew") {
        auto rows = Rows();
        rows.push_back({ "new_arg", "string", false });
        SetRows(rows);
        SetListSelection(kParamsList, int32_t(rows.size()));
        LoadRow(int32_t(rows.size()));
    } else if (object == "bDelete") {
        auto rows = Rows();
        const int32_t row = GetListSelection(kParamsList);
        if (row >= 1 && size_t(row) <= rows.size()) {
            rows.erase(rows.begin() + (row - 1));
            SetRows(rows);
            ShowRowEditor(false);
        }
    } else if (object == "vSoapParamName") {
        WriteRow(kNames, GetText("vSoapParamName"));
    } else if (object == "vSoapParamType") {
        WriteRow(kTypes, GetText("vSoapParamType"));
    } else if (object == "vSoapParamIn" || object == "vSoapParamOut") {
        const bool out = object == "vSoapParamOut" ? GetLong("vSoapParamOut") != 0 : GetLong("vSoapParamIn") == 0;
        SetLong("vSoapParamIn", out ? 0 : 1);
        SetLong("vSoapParamOut", out ? 1 : 0);
        WriteRow(kInOut, out ? "out" : "in");
    } else if (object == "rbSoapWSDL" || object == "rbSoapManual") {
        const bool manual = object == "rbSoapManual";
        SetLong("rbSoapWSDL", manual ? 0 : 1);
        SetLong("rbSoapManual", manual ? 1 : 0);
    } else if (object == "bCreateUse") {
        CreateProxy();
    } else if (object == "bCancel") {
        EnableObject("bCreateUse", false);
        End(0);
    }
}
