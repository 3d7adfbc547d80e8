// The web-service wizard: the designer names a WSDL document (a URL or a file), sees
// its services and operations, adjusts the parameters of one operation and has a proxy
// method written into the structure (net/transport/CodeGenerator.h writes its text).
// One wizard is open at a time, on the form "SoapWizard".
//
// The form's lists: "hlSoapWebServiceDetails" is a hierarchical list object showing
// the wizard's own list (its variable the list's reference): a collapsed item per
// service with an item per operation below it; "lbSoapParams" the list box of the
// parameter rows, its columns the three parallel arrays "hlSoapParamNameList",
// "hlSoapParamTypeList" and "hlSoapParamInOutList"; "vSoapURL" is a combo box whose
// choices are the recent URLs.
//
// Where the form is open the item chosen is the list's selected one; a round answered
// without the form (a script, nobody at the screen) names the item in the list's
// variable by its place among all the items, services and operations in order, as if
// every service were expanded.
#pragma once

#include "forms/lists/ListContext.h"
#include "framework/windows/VDial7Q.h"
#include "net/transport/CodeGenerator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WSDLAnalyzer;
struct WSDL_OperationInfo;

inline constexpr const char* kSoapWizardForm = "SoapWizard";
// The icons of the services list: a service, an operation with complex parts or of
// document style, a plain one.
inline constexpr int32_t kSoapServiceIcon = 1306, kSoapComplexOperationIcon = 698, kSoapOperationIcon = 502;
// The recent URLs the wizard keeps for the run.
inline constexpr size_t kSoapWizardRecentURLs = 15;
// A WSDL file is read whole up to this size.
inline constexpr size_t kSoapWizardFileLimit = 16u << 20;

class ASOAPWizardWindow : public VDial7Q {
public:
    ASOAPWizardWindow();
    ~ASOAPWizardWindow() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnClose() override;

    void ShowProgress(int16_t kind, int32_t value);
    // Fetches and reads the document the URL names; with `shiftDown` it is opened in the
    // browser instead.
    void DiscoverWebService(bool shiftDown);
    // The item at that place among all the items (from 1): chosen in the list, its
    // service expanded, and shown.
    void ShowOperation(int32_t item);
    // The item selected in the list, shown (nothing without one).
    void ShowSelectedItem();
    void OnClickEvent(const std::string& object, int16_t page, const TbRect& bounds, int32_t modifiers) override;
    // The list of services and operations "hlSoapWebServiceDetails" shows.
    ListContext* ServicesList() { return &fServices; }
    ProxyGenerateResult GenerateProxyMethod(CodeGenerator& generator, const std::string& methodName);

    const WSDLAnalyzer* Analysis() const { return fAnalysis.get(); }

private:
    struct Line {
        size_t service;
        int32_t operation; // -1 for the service's own line
    };
    void FillServices();
    void ShowServicesList();
    void ShowItem(size_t place);
    void ClearOperation();
    void SetRows(const std::vector<ProxyParameter>& rows);
    std::vector<ProxyParameter> Rows() const;
    void AddParameterRows(const WSDL_OperationInfo& info, bool output, std::vector<ProxyParameter>& rows) const;
    void LoadRow(int32_t row);
    void ShowRowEditor(bool shown);
    void WriteRow(const std::string& column, const std::string& value);
    void Tell(const std::string& message);
    void CreateProxy();

    std::unique_ptr<WSDLAnalyzer> fAnalysis;
    // The items in order, each item's data its place here plus 1.
    std::vector<Line> fLines;
    ListContext fServices;
    WSDL_OperationInfo* fClicked = nullptr;
    int32_t fThermometer = 0;
};

// Opens the wizard or brings the open one to the front.
void OpenSoapWizard();
// The open wizard, or null.
ASOAPWizardWindow* OpenedSoapWizard();

// The recent URLs of the run, newest first; a URL not yet there goes in front and the
// oldest beyond the limit is dropped.
std::vector<std::string>& SoapWizardRecentURLs();
void RememberSoapWizardURL(const std::string& url);

// The progress callback handed to the HTTP client (the dialog as its data).
void ASOAPWizardProgress(void* dialog, int16_t kind, int32_t value);
