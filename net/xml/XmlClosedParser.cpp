/*
 * Parses XML input into a DOM document, with validation, schema processing, external DTD loading
 * and default entity resolution switched off. Both parser kinds share one entity expansion limit,
 * and a filter bounds how deeply elements nest. ClosedDocument ties these together: it creates a
 * parser, configures it, attaches the filter and an error listener, parses, then detaches both and
 * keeps either a complete document or nothing.
 */
#include "net/xml/XmlClosedParser.h"

#include "host/Base64.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <string>

namespace xc = xercesc;

xc::SecurityManager& XmlClosedSecurityManager()
{
    static xc::SecurityManager manager;
    // Parsers receive this object's address, so it is static and outlives them.
    manager.setEntityExpansionLimit(kXmlEntityExpansionLimit);
    return manager;
}

std::string XmlTooDeepMessage(size_t limit)
{
    return "The document nests its elements more than " + std::to_string(limit) + " levels deep";
}

void XmlDepthFilter::Install(xc::DOMLSParser& parser)
{
    // An interrupted parse leaves elements entered but not left, so counting must restart before
    // the filter is used again.
    fBound.Reset();
    parser.setFilter(this);
}

void XmlDepthFilter::Remove(xc::DOMLSParser& parser) { parser.setFilter(nullptr); }

xc::DOMLSParserFilter::FilterAction XmlDepthFilter::startElement(xc::DOMElement*)
{
    // Interrupting ends the parse but can leave a partial tree, which is why Parse checks Exceeded
    // afterwards.
    return fBound.Enter() ? FILTER_ACCEPT : FILTER_INTERRUPT;
}

// Called once an element is whole (only elements are shown to the filter).
xc::DOMLSParserFilter::FilterAction XmlDepthFilter::acceptNode(xc::DOMNode*)
{
    fBound.Leave();
    return FILTER_ACCEPT;
}

// Text or comment nodes reaching acceptNode would call Leave without a matching Enter and spoil
// the depth count.
xc::DOMNodeFilter::ShowType XmlDepthFilter::getWhatToShow() const { return xc::DOMNodeFilter::SHOW_ELEMENT; }

void ConfigureClosedParser(xc::DOMLSParser& parser)
{
    xc::DOMConfiguration* c = parser.getDomConfig();
    c->setParameter(xc::XMLUni::fgDOMNamespaces, true);
    c->setParameter(xc::XMLUni::fgDOMValidate, false);
    c->setParameter(xc::XMLUni::fgDOMValidateIfSchema, false);
    c->setParameter(xc::XMLUni::fgXercesSchema, false);
    c->setParameter(xc::XMLUni::fgXercesLoadExternalDTD, false);
    c->setParameter(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    c->setParameter(xc::XMLUni::fgXercesSecurityManager, &XmlClosedSecurityManager());
}

void ConfigureClosedParser(xc::SAXParser& parser)
{
    parser.setValidationScheme(xc::SAXParser::Val_Never);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setSecurityManager(&XmlClosedSecurityManager());
}

namespace {

// Tells the caller's handler, and notes whether an error (not a warning) was heard.
class HeardErrors : public xc::DOMErrorHandler {
public:
    explicit HeardErrors(xc::DOMErrorHandler& to) : fTo(to) {}
    bool handleError(const xc::DOMError& error) override
    {
        if (error.getSeverity() != xc::DOMError::DOM_SEVERITY_WARNING)
            fFailed = true;
        // The caller's handler is called first, so it hears errors too; parsing continues only for
        // a warning it accepts.
        return fTo.handleError(error) && error.getSeverity() == xc::DOMError::DOM_SEVERITY_WARNING;
    }
    bool Failed() const { return fFailed; }

private:
    xc::DOMErrorHandler& fTo;
    bool fFailed = false;
};

} // namespace

ClosedDocument::~ClosedDocument() { Release(); }

// The parser owns the document, so pointers from an earlier Parse die here. Exceptions are
// swallowed because the destructor also calls this.
void ClosedDocument::Release()
{
    try {
        if (fParser != nullptr)
            fParser->release();
    } catch (...) {
    }
    fParser = nullptr;
    fDocument = nullptr;
}

xc::DOMDocument* ClosedDocument::Parse(xc::InputSource& source, xc::DOMErrorHandler& errors)
{
    Release();
    fTooDeep = false;
    if (!XmlLibraryReady())
        return nullptr;
    XmlDepthFilter depth;
    HeardErrors heard(errors);
    try {
        auto* ls = static_cast<xc::DOMImplementationLS*>(xc::DOMImplementationRegistry::getDOMImplementation(u"LS"));
        if (ls == nullptr)
            return nullptr;
        fParser = ls->createLSParser(xc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
        ConfigureClosedParser(*fParser);
        xc::DOMConfiguration* c = fParser->getDomConfig();
        // Entity references are expanded into the tree instead of kept as separate nodes.
        c->setParameter(xc::XMLUni::fgDOMEntities, false);
        c->setParameter(xc::XMLUni::fgXercesContinueAfterFatalError, false);
        c->setParameter(xc::XMLUni::fgDOMErrorHandler, static_cast<xc::DOMErrorHandler*>(&heard));
        depth.Install(*fParser);
        // False leaves ownership of the source with the caller.
        xc::Wrapper4InputSource input(&source, false);
        fDocument = fParser->parse(&input);
    } catch (...) {
        fDocument = nullptr;
    }
    // The filter and listener are locals, while the parser lives on with the document, so both
    // must be detached even after an exception.
    if (fParser != nullptr) {
        depth.Remove(*fParser);
        fParser->getDomConfig()->setParameter(xc::XMLUni::fgDOMErrorHandler, static_cast<const void*>(nullptr));
    }
    fTooDeep = depth.Exceeded();
    if (fDocument == nullptr || fTooDeep || heard.Failed() || fDocument->getDocumentElement() == nullptr) {
        Release();
        return nullptr;
    }
    return fDocument;
}

bool XmlLibraryReady()
{
    std::string why;
    return HostStartXerces(why);
}
