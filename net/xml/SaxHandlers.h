// The pieces through which other parts of the program hand XML to the library and get
// its events back: a SAX handler that turns element events into a stack of element
// handlers, an entity resolver that sends every external entity to one local file, the
// input sources (a handle's bytes, a file, a URL fetched into memory) and the text by
// which parse errors are told.
#pragma once

#include "framework/core/VObject.h"
#include "net/xml/XmlClosedParser.h"
#include "toolbox/Types.h"

#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include <cstdint>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMLSInput;
XERCES_CPP_NAMESPACE_END

// The handler of one element. The base ignores everything; what a handler does at
// the end of its element it does in its destructor.
class XML_Handlers : public VObject {
public:
    ~XML_Handlers() override = default;
    // A new handler for a child element of that name, or null.
    virtual XML_Handlers* ChildHandler(const std::string& name);
    virtual void Attribute(const std::string& name, const std::string& value);
    virtual void Characters(const XMLCh* chars, XMLSize_t count);
    // The system id and the message in the program's 8-bit text.
    virtual void Error(const std::string& systemId, int32_t line, int32_t column, const std::string& message);
    virtual void FatalError(const std::string& systemId, int32_t line, int32_t column, const std::string& message);
    virtual void Warning(const std::string& systemId, int32_t line, int32_t column, const std::string& message);

    XML_Handlers* parent = nullptr;
};

class SAX_Handlers : public VObject, public xercesc::HandlerBase {
public:
    SAX_Handlers() = default;
    ~SAX_Handlers() override;
    SAX_Handlers(const SAX_Handlers&) = delete;
    SAX_Handlers& operator=(const SAX_Handlers&) = delete;

    // The handler becomes current and owned.
    virtual void SetRootHandler(XML_Handlers* root);
    XML_Handlers* Current() const { return fCurrent; }

    void startElement(const XMLCh* const name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* const name) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void resetDocument() override;
    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;

private:
    XML_Handlers* fCurrent = nullptr;
    // Past the bound a start of an element throws XmlTooDeep, which ends the parse.
    XmlDepthBound fDepth;
};

class SAX7QEntityResolver : public xercesc::EntityResolver {
public:
    ~SAX7QEntityResolver() override = default;
};

// Every external entity (in practice the DTD) is read from one local file.
class SaxDTDRedirectHandlers : public SAX7QEntityResolver {
public:
    xercesc::InputSource* resolveEntity(const XMLCh* const publicId, const XMLCh* const systemId) override;
    std::string path; // native, set before the parse
};

// True only for a text that begins with "http://" or "https://", in any case.
bool IsUrlText(const std::string& text);
// The handle's bytes, named "Blob", not copied: the handle is locked until the source
// goes. Null for a null handle or when memory is short.
xercesc::DOMLSInput* MakeBlobInputSource(Handle handle);
// A URL's document fetched into memory first, else a local file (native path). Null
// when the URL cannot be fetched or memory is short.
xercesc::DOMLSInput* MakePathInputSource(const std::string& text);

// "message : line L, column C." in the program's 8-bit text, at most 255 characters.
void FormatXmlErrorText(std::string& out, const XMLCh* systemId, int32_t line, int32_t column,
                        const XMLCh* message);
