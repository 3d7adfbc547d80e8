// The object model of the language's XML commands: one manager for the whole program
// that owns every open DOM document, SAX writer and SAX reader; the documents as the
// language sees them; the element references that name their elements; the writers
// and readers of document files with the handlers given to the library.
//
// Element references. The language holds no library object: an element is named by 16
// characters, 8 uppercase hexadecimal digits of the document's id and 8 of the
// element's, most significant first. Both are ids of toolbox/IdTable, the document's
// of kind kXmlDocumentIdKind, the element's of kXmlNodeIdKind, and are checked on every
// read: a document closed, an element removed or a reference typed by hand names
// nothing (9926, 9925) instead of memory. A failure yields 16 zeros, or the document's
// 8 digits and 8 zeros when only the element is missing.
//
// The manager is made by the program's start and at every structure open, on demand
// by any reference read, and destroyed (with everything still open) when the
// structure closes. Everything here runs between cooperative switches: nothing is
// shared between threads.
#pragma once

#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlWriteOptions.h"

#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/dom/DOMLSResourceResolver.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMLSParser;
class DOMNode;
class InputSource;
class SAXParser;
XERCES_CPP_NAMESPACE_END

struct CommandCall;
class VXmlPrefs;

inline constexpr uint32_t kXmlDocumentIdKind = 26;
inline constexpr uint32_t kXmlNodeIdKind = 27;

// ---------------------------------------------------------------- handlers

// The parse errors of a DOM document: the last one's message, line and column. An
// error or a fatal error is raised (9935) and stops the parse; a warning goes on.
class DOM7QErrorHandler : public xercesc::DOMErrorHandler {};

class DOM7QImplErrorHandler : public DOM7QErrorHandler {
public:
    bool handleError(const xercesc::DOMError& error) override;
    // A failure of the parse the parser itself did not report (a document deeper than
    // the bound): recorded and raised as its errors are.
    void Refuse(const std::u16string& message);
    const std::u16string& Message() const { return fMessage; }
    int32_t Line() const { return fLine; }
    int32_t Column() const { return fColumn; }
    bool ErrorSeen() const { return fSeen; }
    // An error or a fatal error (not a warning) stopped the parse: what the parser
    // still hands back is no document.
    bool ParseFailed() const { return fFailed; }

private:
    std::u16string fMessage;
    int32_t fLine = 0;
    int32_t fColumn = 0;
    bool fSeen = false;
    bool fFailed = false;
};

// Every external entity a parse asks for goes to the redirect: a text that holds
// "<?xml" is the DTD or schema itself, any other text a path. Without a redirect
// nothing outside the document is read, unless local files are allowed (a validating
// parse): then a system id that names a local file (a path, relative to the document,
// or a "file:" URL) is read, and any other (a network URL) is refused.
class DOM7QEntityResolver : public xercesc::DOMLSResourceResolver {};

class DTDRedirectHandlers : public DOM7QEntityResolver {
public:
    explicit DTDRedirectHandlers(std::u16string redirect, bool localFiles = false)
        : fRedirect(std::move(redirect)), fLocalFiles(localFiles)
    {
    }
    ~DTDRedirectHandlers() override;
    xercesc::DOMLSInput* resolveResource(const XMLCh* resourceType, const XMLCh* namespaceUri, const XMLCh* publicId,
                                         const XMLCh* systemId, const XMLCh* baseUri) override;

private:
    xercesc::DOMLSInput* LocalFile(const XMLCh* systemId, const XMLCh* baseUri) const;

    std::u16string fRedirect;
    bool fLocalFiles;
    std::string fDtdBytes; // the in-memory DTD, kept while the parse may read it
};

// The SAX parse errors, raised with their line and column (warning 9935, error 9933,
// fatal error 9934); they do not stop the parse themselves.
class SAX7QHandlers : public xercesc::HandlerBase {
public:
    void warning(const xercesc::SAXParseException& e) override;
    void error(const xercesc::SAXParseException& e) override;
    void fatalError(const xercesc::SAXParseException& e) override;
};

// One parse event of a SAX reader. Its texts stay in the queue's character pool, as
// the parser gave them, until a command asks for them.
struct SAX7QNode {
    int32_t kind = 0;
    uint32_t valueAt[3] = {};
    uint32_t valueLength[3] = {};
    uint8_t present = 0;         // bit i: value i was given
    int32_t characterCount = -1; // UTF-16 units of the first value for character events
    bool consumed = false;
    uint32_t firstAttribute = 0; // in the queue's attribute list, in the parser's order
    uint32_t attributeCount = 0;
};

// The events of one reader waiting to be read: flat records and one pool of UTF-16
// text, emptied (their room kept) each time the last event is taken, so that a parse
// step allocates nothing once the pool has grown to the document's largest step.
class SaxEventQueue {
public:
    bool empty() const { return fHead == fNodes.size(); }
    size_t size() const { return fNodes.size() - fHead; }
    SAX7QNode& front() { return fNodes[fHead]; }
    SAX7QNode& back() { return fNodes.back(); }
    const SAX7QNode& operator[](size_t i) const { return fNodes[fHead + i]; }
    void pop_front()
    {
        if (++fHead >= fNodes.size())
            clear();
    }
    void clear();

    // A new last event of that kind with up to three values (null: not given).
    SAX7QNode& Push(int32_t kind, const XMLCh* a = nullptr, const XMLCh* b = nullptr, const XMLCh* c = nullptr);
    // The end of the last event, an element's start, with its name and prefix.
    SAX7QNode& PushEndOfLast();
    void SetValue(SAX7QNode& node, int i, std::u16string_view text);
    // More text for the last event's first value.
    void AppendToLast(std::u16string_view text);
    void AddAttribute(SAX7QNode& node, const XMLCh* name, const XMLCh* value);

    bool HasValue(const SAX7QNode& node, int i) const { return (node.present & (1u << i)) != 0; }
    // Empty when not given; good until the queue changes.
    std::u16string_view Value(const SAX7QNode& node, int i) const
    {
        return HasValue(node, i) ? Text({ node.valueAt[i], node.valueLength[i] }) : std::u16string_view();
    }
    std::u16string_view AttributeName(const SAX7QNode& node, uint32_t j) const;
    std::u16string_view AttributeValue(const SAX7QNode& node, uint32_t j) const;

private:
    struct Span {
        uint32_t at = 0, length = 0;
    };
    Span Add(std::u16string_view text);
    std::u16string_view Text(Span s) const { return std::u16string_view(fPool).substr(s.at, s.length); }

    std::vector<SAX7QNode> fNodes;
    size_t fHead = 0;
    std::u16string fPool;
    std::vector<std::pair<Span, Span>> fAttributes;
};

// The queue of a reader's events, filled by the parser's document callbacks. An element
// past the depth bound throws XmlTooDeep, which ends the parse.
class SAX7QDocumentHandler : public xercesc::XMLDocumentHandler {
public:
    SaxEventQueue& Events() { return fEvents; }

    void docCharacters(const XMLCh* chars, XMLSize_t length, bool cdataSection) override;
    void docComment(const XMLCh* comment) override;
    void docPI(const XMLCh* target, const XMLCh* data) override;
    void endDocument() override;
    void endElement(const xercesc::XMLElementDecl& decl, unsigned int uriId, bool isRoot,
                    const XMLCh* prefixName) override;
    void endEntityReference(const xercesc::XMLEntityDecl&) override {}
    void ignorableWhitespace(const XMLCh*, XMLSize_t, bool) override {}
    void resetDocument() override
    {
        fEvents.clear();
        fDepth.Reset();
    }
    void startDocument() override {}
    void startElement(const xercesc::XMLElementDecl& decl, unsigned int uriId, const XMLCh* prefixName,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, XMLSize_t count, bool isEmpty,
                      bool isRoot) override;
    void startEntityReference(const xercesc::XMLEntityDecl&) override {}
    void XMLDecl(const XMLCh* version, const XMLCh* encoding, const XMLCh* standalone, const XMLCh* autoEncoding) override;

private:
    SaxEventQueue fEvents;
    XmlDepthBound fDepth;
};

// The bytes of a SAX writer, written at the document file's current position.
class MyXMLFormatTarget : public xercesc::XMLFormatTarget {
public:
    explicit MyXMLFormatTarget(int16_t refNum) : fRefNum(refNum) {}
    void writeChars(const XMLByte* bytes, XMLSize_t count, xercesc::XMLFormatter* formatter) override;
    int16_t RefNum() const { return fRefNum; }
    int16_t LastError() const { return fError; }

private:
    int16_t fRefNum;
    int16_t fError = 0;
};

// ---------------------------------------------------------------- documents, writers, readers

class XML7QDoc {
public:
    XML7QDoc(xercesc::DOMLSParser* builder, xercesc::DOMDocument* document, xercesc::DOMNode* root,
             DOM7QImplErrorHandler* errors, bool ownsDocument);
    ~XML7QDoc();
    XML7QDoc(const XML7QDoc&) = delete;
    XML7QDoc& operator=(const XML7QDoc&) = delete;

    uint32_t Id() const { return fId; }
    const std::u16string& DoctypePublicId() const { return fPublicId; }
    const std::u16string& DoctypeSystemId() const { return fSystemId; }
    const std::u16string& DoctypeName() const { return fDoctypeName; }
    const std::u16string& Encoding() const { return fEncoding; }
    const std::u16string& Version() const { return fVersion; }
    const std::u16string& DocumentUri() const { return fDocumentUri; }
    void SetEncoding(std::u16string encoding) { fEncoding = std::move(encoding); }
    uint8_t PrettyPrint() const { return fPrettyPrint; }
    void SetPrettyPrint(uint8_t on) { fPrettyPrint = on; }
    xercesc::DOMDocument* Document() const { return fDocument; }
    xercesc::DOMNode* Root() const { return fRoot; }
    DOM7QImplErrorHandler* ErrorHandler() const { return fErrors; }
    // The settings-document view that adopted the DOM document: paths and serialising.
    VXmlPrefs& Settings() const { return *fSettings; }

    // The id of a node of this document, recorded when first handed out (0 when the
    // table is full).
    uint32_t NodeId(xercesc::DOMNode* node);
    // The node an id names when it is one of this document's live nodes; else null.
    xercesc::DOMNode* NodeOf(uint32_t id) const;
    // Retires the ids of the node and every node below it (before they are released).
    void RetireSubtree(xercesc::DOMNode* node);
    size_t HandedOutCount() const { return fNodeIds.size(); }

private:
    void RetireNode(xercesc::DOMNode* node);

    uint32_t fId = 0;
    std::u16string fPublicId, fSystemId, fDoctypeName, fEncoding, fVersion, fDocumentUri;
    uint8_t fPrettyPrint = 1;
    xercesc::DOMLSParser* fBuilder;
    xercesc::DOMDocument* fDocument;
    xercesc::DOMNode* fRoot;
    DOM7QImplErrorHandler* fErrors;
    std::unique_ptr<VXmlPrefs> fSettings;
    std::unordered_map<xercesc::DOMNode*, uint32_t> fNodeIds;
    bool fOwnsDocument;
};

class XML7QSaxWriter {
public:
    // The encoding and the indentation come from the running process's options.
    XML7QSaxWriter(int16_t refNum, const XmlWriteOptions& options);
    ~XML7QSaxWriter();
    XML7QSaxWriter(const XML7QSaxWriter&) = delete;
    XML7QSaxWriter& operator=(const XML7QSaxWriter&) = delete;

    int16_t RefNum() const { return fRefNum; }
    int32_t Depth() const { return fDepth; }
    void SetDepth(int32_t depth) { fDepth = depth; }
    uint8_t Indent() const { return fIndent; }
    uint8_t& TagOpen() { return fTagOpen; }
    uint8_t& LineStart() { return fLineStart; }
    std::vector<std::u16string>& OpenElements() { return fOpenElements; }
    const std::u16string& IndentationUnit() const { return fUnit; }
    // Null when the library refused the encoding.
    xercesc::XMLFormatter* Formatter() const { return fFormatter.get(); }
    MyXMLFormatTarget& Target() { return fTarget; }
    // The declaration a new writer writes first: a UTF-16 byte-order mark when the
    // encoding asks for one, then <?xml version="1.0" encoding="..."?> (with
    // standalone="yes" when set) and, indented, a line break.
    void WriteXmlDeclaration(const XmlWriteOptions& options);
    // Raw text through the formatter, no escaping.
    void Write(std::u16string_view text);
    // A value through the formatter with its escapes (attribute or content).
    void WriteEscaped(std::u16string_view text, xercesc::XMLFormatter::EscapeFlags escapes);

private:
    std::u16string fUnit = u"   ";
    int16_t fRefNum;
    int32_t fDepth = 0;
    uint8_t fIndent;
    uint8_t fTagOpen = 0;
    uint8_t fLineStart = 0;
    std::vector<std::u16string> fOpenElements;
    MyXMLFormatTarget fTarget;
    std::unique_ptr<xercesc::XMLFormatter> fFormatter;
};

class XML7QSaxReader {
public:
    explicit XML7QSaxReader(int16_t refNum);
    ~XML7QSaxReader();
    XML7QSaxReader(const XML7QSaxReader&) = delete;
    XML7QSaxReader& operator=(const XML7QSaxReader&) = delete;

    // Prepares the parse of the open file's bytes, read from its descriptor from the
    // start (a closed parser, the handlers, an empty queue); false when the reference
    // names no open file.
    bool Open();
    int16_t RefNum() const { return fRefNum; }
    xercesc::SAXParser* Parser() const { return fParser.get(); }
    xercesc::InputSource* Source() const { return fSource.get(); }
    SAX7QDocumentHandler* DocumentHandler() const { return fDocumentHandler.get(); }
    SaxEventQueue& Events() { return fDocumentHandler->Events(); }
    // Null until the first event is asked for.
    std::unique_ptr<xercesc::XMLPScanToken>& ScanToken() { return fToken; }
    // Set once a parse step answered that nothing more comes.
    bool& Ended() { return fEnded; }

private:
    int16_t fRefNum;
    std::unique_ptr<xercesc::SAXParser> fParser;
    std::unique_ptr<SAX7QHandlers> fHandlers;
    std::unique_ptr<SAX7QDocumentHandler> fDocumentHandler;
    std::unique_ptr<xercesc::InputSource> fSource;
    std::unique_ptr<xercesc::XMLPScanToken> fToken;
    bool fEnded = false;
};

// ---------------------------------------------------------------- the manager

class XMLMgr {
public:
    XMLMgr() = default;
    ~XMLMgr();
    XMLMgr(const XMLMgr&) = delete;
    XMLMgr& operator=(const XMLMgr&) = delete;

    // Makes the document (its settings view adopting the DOM document) and lists it;
    // the root is recorded as handed out. Null when no id can be given.
    XML7QDoc* AddDocument(xercesc::DOMLSParser* builder, xercesc::DOMDocument* document, xercesc::DOMNode* root,
                          DOM7QImplErrorHandler* errors, bool ownsDocument);
    bool IsKnownDocument(uint32_t id) const { return FindDocument(id) != nullptr; }
    XML7QDoc* FindDocument(uint32_t id) const;
    // Destroys it (its element ids retired); nothing when absent.
    void RemoveDocument(uint32_t id);
    size_t DocumentCount() const { return fDocuments.size(); }

    // The writer of a document file; null with 9915 when none.
    XML7QSaxWriter* FindSaxWriter(int16_t refNum, int16_t& error) const;
    void RemoveSaxWriter(int16_t refNum);
    // Parameter 1's file: its writer, made (with its declaration) when it has none;
    // null with 9921 (the file is not open) or 9915.
    XML7QSaxWriter* GetSaxWriter(CommandCall& call, int16_t& error);

    XML7QSaxReader* FindSaxReader(int16_t refNum) const;
    // Closes the file itself, then destroys its reader.
    void CloseSaxReader(int16_t refNum);
    // Parameter 1's file: its reader, made when it has none; null when it cannot be.
    XML7QSaxReader* GetSaxReader(CommandCall& call);

private:
    [[gnu::noinline]] XML7QSaxReader* NewSaxReader(int16_t refNum);

    std::vector<std::unique_ptr<XML7QDoc>> fDocuments;
    std::vector<std::unique_ptr<XML7QSaxWriter>> fWriters;
    std::vector<std::unique_ptr<XML7QSaxReader>> fReaders;
};

// The manager, or null when none is made.
XMLMgr* TheXmlManager();
// The manager, made when there is none.
XMLMgr& XmlManager();
// The program's start: one when there is none.
void MakeXmlManagerIfNone();
// A structure open: a new one in place of the old.
void MakeNewXmlManager();
// The structure's close: everything still open goes with it.
void DestroyXmlManager();

// ---------------------------------------------------------------- element references

// The 16 characters of a reference (a null document gives 16 zeros, a null element
// the document's digits and 8 zeros).
std::string ElementRefText(const XML7QDoc* document, xercesc::DOMNode* element);
// Stores the reference as the command's result: an undefined or fixed-string result
// becomes a fixed string of 16, any other a text of 16 characters.
void FormatElementRef(CommandCall& call, XML7QDoc* document, xercesc::DOMNode* element);
// Reads a reference back from a fixed string, alpha or text (any other kind: 0 and
// 0): per group of 8 characters, "0"-"9" and "A"-"F" are digits, anything else is
// skipped. Makes the manager when there is none.
void ParseElementRef(const struct LanguageValue& value, uint32_t& document, uint32_t& element);
void ParseElementRefText(std::string_view text, uint32_t& document, uint32_t& element);

// What a command needs of parameter n's reference: the open document (else 9926, or
// 9927 for the export and options commands) and, when asked, the live element (else
// 9925); each failure raised with OK 0.
struct ResolvedRef {
    XML7QDoc* document = nullptr;
    xercesc::DOMNode* element = nullptr;
};
bool ResolveElementRef(CommandCall& call, int16_t n, bool needElement, bool exportKind, ResolvedRef& out);
