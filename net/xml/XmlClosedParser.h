// The one set-up of every parser of the XML subsystem (settings files, the language's
// DOM documents, SAX readers, the import's reader, the stylesheets): it never
// validates, never loads an external DTD, leaves entity resolution to the resolver the
// caller installs (none: nothing outside the document is read), bounds entity
// expansion, and bounds how deep elements nest. The library's network accessor is gone
// from its start (host/Base64.h), so no URL is ever fetched.
#pragma once

#include <xercesc/dom/DOMLSParserFilter.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMErrorHandler;
class DOMLSParser;
class InputSource;
class SAXParser;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

// Entity expansions a document may make before its parse is refused.
inline constexpr size_t kXmlEntityExpansionLimit = 256;

// Elements a document may nest. A deeper one is refused as a damaged document at its
// first element past the bound, before it costs time (the parser's namespace lookup
// grows with the depth, so a parse grows with its square) or a walk of its tree runs
// out of stack.
inline constexpr size_t kXmlElementDepthLimit = 1000;

// The message of a document refused for its depth.
std::string XmlTooDeepMessage(size_t limit = kXmlElementDepthLimit);

// The open elements of one parse. A SAX handler calls Enter at each start of an element
// and Leave at each end; Enter answers false past the bound (and the parse is to stop).
class XmlDepthBound {
public:
    explicit XmlDepthBound(size_t limit = kXmlElementDepthLimit) : fLimit(limit) {}
    bool Enter()
    {
        if (++fDepth > fLimit)
            fExceeded = true;
        return !fExceeded;
    }
    void Leave()
    {
        if (fDepth > 0)
            --fDepth;
    }
    bool Exceeded() const { return fExceeded; }
    size_t Limit() const { return fLimit; }
    void Reset()
    {
        fDepth = 0;
        fExceeded = false;
    }

private:
    size_t fLimit;
    size_t fDepth = 0;
    bool fExceeded = false;
};

// What a SAX handler throws past the bound: the parser lets it through, which ends the
// parse at once; the caller catches it and reports the document as damaged.
struct XmlTooDeep {};

// The bound of a DOM builder: a filter that interrupts the parse past it (the parse
// then throws the library's DOMLSException). One per parse; Install before it and
// Remove after it (the parser keeps only a pointer).
class XmlDepthFilter : public xercesc::DOMLSParserFilter {
public:
    explicit XmlDepthFilter(size_t limit = kXmlElementDepthLimit) : fBound(limit) {}
    void Install(xercesc::DOMLSParser& parser);
    void Remove(xercesc::DOMLSParser& parser);
    bool Exceeded() const { return fBound.Exceeded(); }
    size_t Limit() const { return fBound.Limit(); }

    FilterAction acceptNode(xercesc::DOMNode* node) override;
    FilterAction startElement(xercesc::DOMElement* element) override;
    xercesc::DOMNodeFilter::ShowType getWhatToShow() const override;

private:
    XmlDepthBound fBound;
};

// The security manager the set-up installs (one for the program: its only state is
// the limit).
xercesc::SecurityManager& XmlClosedSecurityManager();

// Namespaces stay on for the DOM builder, as every document of the program uses them.
void ConfigureClosedParser(xercesc::DOMLSParser& parser);
void ConfigureClosedParser(xercesc::SAXParser& parser);

// A whole document parsed by a closed DOM builder that keeps no entity reference nodes
// (their text stands in their place, as a stylesheet's processor reads it). The builder
// owns the document and goes with this object.
class ClosedDocument {
public:
    ClosedDocument() = default;
    ~ClosedDocument();
    ClosedDocument(const ClosedDocument&) = delete;
    ClosedDocument& operator=(const ClosedDocument&) = delete;

    // The document, or null: a fatal error `errors` heard, a library exception, or a
    // document deeper than the bound (TooDeep; `errors` hears nothing of that).
    xercesc::DOMDocument* Parse(xercesc::InputSource& source, xercesc::DOMErrorHandler& errors);
    xercesc::DOMDocument* Document() const { return fDocument; }
    bool TooDeep() const { return fTooDeep; }

private:
    void Release();

    xercesc::DOMLSParser* fParser = nullptr;
    xercesc::DOMDocument* fDocument = nullptr;
    bool fTooDeep = false;
};

// Xerces is started (once for the process, host/Base64.h). False when it cannot start.
bool XmlLibraryReady();
