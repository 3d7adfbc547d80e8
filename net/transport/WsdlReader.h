// The reading side of WSDL 1.1: a fetched document becomes a model of services, ports,
// bindings, operations, messages and parts, and the XML Schema types it holds flatten
// into lists of named, typed parts. The web-service wizard lists the model and the
// proxy-method generator writes SOAP calls from it. Only SOAP 1.1 bindings are read.
//
// The document is outside input: it is parsed by the program's closed DOM builder (no
// DTD, no external entity, no schema loading, nothing fetched), a document type
// declaration refuses it, and it is bounded in size like a SOAP message. Texts of the
// model are Mac Roman.
#pragma once

#include "framework/core/VObject.h"

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

inline constexpr const char* kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char* kWsdlSoapNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr const char* kXmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kSoapEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kSoapHttpTransport = "http://schemas.xmlsoap.org/soap/http";

enum WsdlStyleCode : int32_t {
    kWsdlStyleRpc = 0,
    kWsdlStyleRpcComplexInput = 1,
    kWsdlStyleRpcComplexOutput = 2,
    kWsdlStyleRpcComplexBoth = 3,
    kWsdlStyleDocument = 4,
    kWsdlStyleUnknown = 5,
};

enum WsdlUseCode : int32_t {
    kWsdlUseLiteral = 0,
    kWsdlUseEncoded = 1,
    kWsdlUseOther = 2,
};

// A list the model enumerates first/next; it owns what it holds.
template <class T> class WsdlList {
public:
    void Append(std::unique_ptr<T> item) { fItems.push_back(std::move(item)); }
    T* First()
    {
        fCursor = 0;
        return Next();
    }
    T* Next() { return fCursor < fItems.size() ? fItems[fCursor++].get() : nullptr; }
    size_t Size() const { return fItems.size(); }
    T* At(size_t i) const { return i < fItems.size() ? fItems[i].get() : nullptr; }
    bool Empty() const { return fItems.empty(); }

private:
    std::vector<std::unique_ptr<T>> fItems;
    size_t fCursor = 0;
};

struct WSDL_ArgumentInfo : VObject {
    std::string name;
    std::string type;    // as written, reduced to a local name or an array type when resolved
    std::string element; // prefix removed
};
using WsdlArgumentList = WsdlList<WSDL_ArgumentInfo>;

struct WSDL_Port : VObject {
    std::string name;
    std::string bindingName; // prefix removed
    std::string address;     // the location of its soap:address
};

struct WSDL_Operation : VObject {
    void Read(const xercesc::DOMElement& element, int32_t bindingStyle);

    std::string name;
    std::string documentation;
    std::string soapAction;
    int32_t style = kWsdlStyleUnknown;
    int32_t inputUse = kWsdlUseOther;
    std::string inputNamespace;
    std::string inputEncodingStyle;
    int32_t outputUse = kWsdlUseOther;
    std::string outputNamespace;
    std::string outputEncodingStyle;
};

struct WSDL_Binding : VObject {
    void Read(const xercesc::DOMElement& element);
    WSDL_Operation* FirstOperation() { return operations.First(); }
    WSDL_Operation* NextOperation() { return operations.Next(); }

    int32_t style = kWsdlStyleUnknown;
    uint8_t notOverHttp = 1;
    std::string name;
    std::string portTypeName; // prefix removed
    WsdlList<WSDL_Operation> operations;
};

// One callable operation as seen through one port.
struct WSDL_OperationInfo : VObject {
    WSDL_ArgumentInfo* FirstInputPart() { return inputParts.First(); }
    WSDL_ArgumentInfo* NextInputPart() { return inputParts.Next(); }
    WSDL_ArgumentInfo* FirstOutputPart() { return outputParts.First(); }
    WSDL_ArgumentInfo* NextOutputPart() { return outputParts.Next(); }

    const std::string& OperationName() const { return operation->name; }
    const std::string& PortAddress() const { return port->address; }
    const std::string& SoapAction() const { return operation->soapAction; }
    int32_t StyleCode() const { return operation->style; }
    const std::string& InputNamespace() const { return operation->inputNamespace; }
    // The port type operation's documentation, else the binding operation's.
    const std::string& Documentation() const
    {
        return documentation.empty() ? operation->documentation : documentation;
    }

    WSDL_Operation* operation = nullptr; // not owned
    WSDL_Port* port = nullptr;           // not owned
    WSDL_Binding* binding = nullptr;     // not owned
    std::string portTypeName;
    std::string documentation;
    std::string inputMessageName;  // prefix removed
    std::string outputMessageName; // prefix removed
    uint8_t complexParts = 0;
    WsdlArgumentList inputParts;
    WsdlArgumentList outputParts;
};

struct WSDL_Service : VObject {
    void Read(const xercesc::DOMElement& element);
    WSDL_Port* FirstPort() { return ports.First(); }
    WSDL_Port* NextPort() { return ports.Next(); }
    WSDL_OperationInfo* FirstOperationInfo() { return operationInfos.First(); }
    WSDL_OperationInfo* NextOperationInfo() { return operationInfos.Next(); }

    std::string documentation;
    std::string name;
    WsdlList<WSDL_Port> ports;
    WsdlList<WSDL_OperationInfo> operationInfos;
};

// Flattens the types of the document's schema. Holds the schema element, which lives
// as long as the analyzer's document.
class XML_Schema_Analyzer : public VObject {
public:
    explicit XML_Schema_Analyzer(const xercesc::DOMElement* schema) : fSchema(schema) {}

    const std::string& GetTargetNamespace();
    // The parts of the type as paths ("/name", "/address/street") with their types.
    std::unique_ptr<WsdlArgumentList> AnalyzeTypeTree(const std::string& typeName);
    bool SawAny() const { return fAny; }

    // A type nested deeper than this, or one that holds itself, ends its branch.
    static constexpr int kMaxDepth = 32;

private:
    const xercesc::DOMElement* FindTopLevel(const std::string& name, const char* kind) const;
    void ExpandType(const std::string& typeName, WsdlArgumentList& list, const std::string& path, int depth);
    void AnalyzeElement(const xercesc::DOMElement& element, WsdlArgumentList& list, const std::string& path,
                        int depth);
    void AnalyzeComplexType(const xercesc::DOMElement& type, WsdlArgumentList& list, const std::string& path,
                            int depth);
    void AnalyzeSimpleType(const xercesc::DOMElement& type, WsdlArgumentList& list, const std::string& path);

    const xercesc::DOMElement* fSchema;
    std::string fTargetNamespace;
    bool fTargetRead = false;
    bool fAny = false;
    std::vector<const xercesc::DOMElement*> fOpen; // the types being expanded
};

class WSDL_Definition : public VObject {
public:
    WSDL_Service* FirstService() { return services.First(); }
    WSDL_Service* NextService() { return services.Next(); }
    WSDL_Binding* FindBinding(const std::string& name) const;
    // Over all services in order, the first whose operation has the name.
    WSDL_OperationInfo* FindOperationInfo(const std::string& name) const;
    // The operation of that name in the named service (the wizard's lookup).
    WSDL_OperationInfo* FindOperationInfo(const std::string& service, const std::string& name) const;
    XML_Schema_Analyzer* SchemaAnalyzer() const { return schema.get(); }

    WsdlList<WSDL_Service> services;
    WsdlList<WSDL_Binding> bindings;
    std::unique_ptr<XML_Schema_Analyzer> schema;
};

class ClosedDocument;

class WSDLAnalyzer : public VObject {
public:
    enum Status : int32_t { kAnalysed = 0, kNoDocument = 1, kNotDefinitions = 2 };

    WSDLAnalyzer();
    ~WSDLAnalyzer() override;
    WSDLAnalyzer(const WSDLAnalyzer&) = delete;
    WSDLAnalyzer& operator=(const WSDLAnalyzer&) = delete;

    // The text is copied.
    void SetSource(const void* text, size_t length);
    void Parse();

    int32_t GetStatus() const { return fStatus; }
    WSDL_Definition* Definition() const { return fDefinition.get(); }

    // The wizard's thermometer: told 45 once the operation infos stand, then one more
    // per operation read while below 99.
    std::function<void(int32_t)> progress;

private:
    void Analyze(const xercesc::DOMElement& root);
    const xercesc::DOMElement* FindPortTypeOperation(const xercesc::DOMElement& root, const std::string& portType,
                                                     const std::string& operation) const;
    const xercesc::DOMElement* FindMessage(const xercesc::DOMElement& root, const std::string& name) const;
    void ReadMessage(const xercesc::DOMElement& root, const xercesc::DOMElement& portTypeOperation,
                     const char* direction, WSDL_OperationInfo& info, bool output);
    bool ResolvePartTypes(const xercesc::DOMElement& root, WsdlArgumentList& parts, WSDL_OperationInfo& info) const;

    std::string fText;
    std::unique_ptr<WSDL_Definition> fDefinition;
    int32_t fStatus = kNoDocument;
    std::unique_ptr<ClosedDocument> fDocument;
};

// Everything up to and including the first ":" dropped.
std::string WsdlWithoutPrefix(const std::string& name);
