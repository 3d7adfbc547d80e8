// The web-service wizard: the designer names a WSDL document (a URL or a file), sees
// its services and operations, adjusts the parameters of one operation and has a proxy
// method written into the structure (net/transport/CodeGenerator.h writes its text).
// One wizard is open at a time, on the form "SoapWizard".
//
// The form's lists: "hlSoapWebServiceDetails" is the list box of services with their
// operations below them (column "tSoapWebServiceItems", an operation's line indented);
// "lbSoapParams" the list box of the parameter rows, its columns the three parallel
// arrays "hlSoapParamNameList", "hlSoapParamTypeList" and "hlSoapParamInOutList"; the
// pop-up "aSoapRecentURLs" offers the recent URLs for "vSoapURL".
#pragma once

#include "framework/windows/VDial7Q.h"
#include "net/transport/CodeGenerator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WSDLAnalyzer;
struct WSDL_OperationInfo;

inline constexpr const char* kSoapWizardForm = "SoapWizard";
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
    // The line of the services list chosen (from 1).
    void ShowOperation(int32_t line);
    ProxyGenerateResult GenerateProxyMethod(CodeGenerator& generator, const std::string& methodName);

    const WSDLAnalyzer* Analysis() const { return fAnalysis.get(); }

private:
    struct Line {
        size_t service;
        int32_t operation; // -1 for the service's own line
    };
    void FillServices();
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
    std::vector<Line> fLines;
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
