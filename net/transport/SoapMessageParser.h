// One SOAP 1.1 or 1.2 message read from memory with the XML library's SAX2 reader:
// the version, the Body's call or response element, up to 100 parts (parameters of a
// request, results of a response) with their types and texts, SOAP-encoded arrays,
// multi-reference values, a fault's kind and text, and an error flag with messages.
// The SOAP client parses answers with it; the SOAP server parses requests with it and
// keeps the object as the connection's current request, where the language may leave
// a fault to answer with. Nested structures are not supported: they set the flag.
//
// The input is outside data: a document type declaration is refused, no entity is
// resolved and nothing outside the document is loaded, a document over the body cap
// is refused whole, and array sizes in attributes never allocate: items are kept as
// they arrive, up to the declared count and at most kSoapMaxItems.
//
// Texts are kept in Mac Roman.
#pragma once

#include "framework/core/VObject.h"
#include "net/xml/XmlClosedParser.h"
#include "toolbox/Types.h"

#include <xercesc/sax2/DefaultHandler.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int32_t kSoapMaxParts = 100;
inline constexpr int32_t kSoapMaxReferences = 100;
inline constexpr int32_t kSoapMaxItems = 1 << 20;
inline constexpr const char* kSoap11EnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kSoap12EnvelopeNamespace = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kSoapStructMessage = "Struct and bidimensionnals Arrays are not supported in this version.";
inline constexpr const char* kSoapComplexMessage = "Complex types are not parsed in this version.";

enum SoapParseError : int16_t {
    kSoapNoError = 0,
    kSoapNotWellFormed = 1,
    kSoapNotSupported = 2,
};

enum SoapFaultKind : int16_t {
    kSoapFaultNone = 0,
    kSoapFaultVersionMismatch = 1,
    kSoapFaultMustUnderstand = 2,
    kSoapFaultClient = 3,
    kSoapFaultServer = 4,
    kSoapFaultUnknownEncoding = 5,
};

struct SoapPart {
    uint8_t type = 0; // language type code; 0 until a type attribute sets it
    std::string name; // local name, lower case
    bool isArray = false;
    std::string value;
    int32_t itemCount = 0; // the declared count (items past it are ignored)
    std::vector<std::string> items;
};

class SOAP_Handlers : public VObject, public xercesc::DefaultHandler {
public:
    SOAP_Handlers();
    ~SOAP_Handlers() override;

    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void characters(const XMLCh* chars, const XMLSize_t length) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException&) override {}
    void resetErrors() override { errorFlag = kSoapNoError; }
    void setDocumentLocator(const xercesc::Locator* const locator) override { fLocator = locator; }
    void startDTD(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;

    // Server side: kind 3 (client) or 4 (server) and a copy of the text; a null text
    // changes nothing.
    void SetReplyFault(int16_t kind, Handle text);
    int16_t GetReplyFaultKind() const { return replyFaultKind; }
    Handle GetReplyFaultText() const { return replyFaultText; }

    // Appends a message line (and its CR LF).
    void AddMessage(const std::string& text);

    int16_t errorFlag = kSoapNoError;
    std::string message;
    int16_t version = 0; // 0 SOAP 1.1, 1 SOAP 1.2
    int16_t state = 0;
    int32_t currentPart = 0;
    int32_t currentItem = 0;
    int32_t partCount = 0;
    bool overflow = false;
    int16_t faultKind = kSoapFaultNone;
    std::string faultString;
    std::string methodName;
    std::string methodNamespace;
    std::vector<SoapPart> parts; // kSoapMaxParts entries
    std::vector<std::pair<std::string, std::string>> references; // referring part, id
    int16_t replyFaultKind = 0;
    Handle replyFaultText = nullptr;
    void* calledMethod = nullptr;

private:
    const std::string& EnvelopeNamespace() const;
    void StartPart(const std::string& name, const xercesc::Attributes& attributes);
    void SetArrayFromArrayType(SoapPart& part, const std::string& value);
    bool fStructReported = false;
    const xercesc::Locator* fLocator = nullptr;
    XmlDepthBound fDepth;
};

// A new handlers object owned by the caller, or null when memory runs out.
SOAP_Handlers* ParseSoapMessage(const void* buffer, int32_t length);

// The language type a schema type name gives, as a single value or an array's items.
uint8_t XsdTypeFromName(const std::string& value, bool array);
