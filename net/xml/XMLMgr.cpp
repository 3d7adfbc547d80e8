/*
 * Keeps the XML documents, SAX writers and SAX readers that the language's commands work with, and
 * turns parser callbacks into queued events. A document registers itself and its nodes in two id
 * tables, and a reference is those two ids as sixteen hex digits. ResolveElementRef goes the way
 * back: digits to ids, the id to a document the manager lists, then to a node that document
 * registered. Writers and readers are found by file reference number and made on first use. Nodes
 * must be retired before the library frees them, since the tables hold bare pointers.
 */
#include "net/xml/XMLMgr.h"

#include "language/commands/CommandArguments.h"
#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlText.h"
#include "support/data/DataFileIO.h"
#include "toolbox/Files.h"
#include "toolbox/IdTable.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace xc = xercesc;

namespace {

// Made on first use and kept apart from any manager, so the table stays when MakeNewXmlManager
// replaces the manager.
TbTypedIdTable<XML7QDoc>& DocumentIds()
{
    static TbTypedIdTable<XML7QDoc> ids(kXmlDocumentIdKind);
    return ids;
}

// The nodes of all documents share this table, so an id found here does not yet tell whose node it
// is; XML7QDoc::NodeOf checks that.
TbTypedIdTable<xc::DOMNode>& NodeIds()
{
    static TbTypedIdTable<xc::DOMNode> ids(kXmlNodeIdKind);
    return ids;
}

// Null until something calls for a manager, and null again after DestroyXmlManager.
XMLMgr* gManager = nullptr;

std::string Mac(const XMLCh* text) { return XmlToMacRoman(XmlChars(text)); }

// A library exception's message as the error texts carry it.
std::string ParseErrorText(const xc::SAXParseException& e)
{
    return FormatXmlParseError(Mac(e.getMessage()), int32_t(e.getLineNumber()), int32_t(e.getColumnNumber()));
}

} // namespace

// ---------------------------------------------------------------- handlers

bool DOM7QImplErrorHandler::handleError(const xc::DOMError& error)
{
    try {
        // Message and place are stored before the severity is looked at, so a warning leaves them
        // and fSeen behind too, but not fFailed.
        fMessage = XmlChars(error.getMessage());
        const xc::DOMLocator* where = error.getLocation();
        fLine = where != nullptr ? int32_t(where->getLineNumber()) : 0;
        fColumn = where != nullptr ? int32_t(where->getColumnNumber()) : 0;
        fSeen = true;
        if (error.getSeverity() == xc::DOMError::DOM_SEVERITY_WARNING)
            return true;
        fFailed = true;
        RaiseXmlCodeError(kXmlErrParseWarning, FormatXmlParseError(XmlToMacRoman(fMessage), fLine, fColumn));
    } catch (...) {
        fFailed = true;
        SetOK(false);
    }
    // False tells the parser to stop, where the true above lets it go on after a warning.
    return false;
}

// Records a failure that the parser did not report itself, in the same fields handleError fills;
// line and column are 0 because there is no place to name.
void DOM7QImplErrorHandler::Refuse(const std::u16string& message)
{
    fMessage = message;
    fLine = fColumn = 0;
    fSeen = fFailed = true;
    RaiseXmlCodeError(kXmlErrParseWarning, FormatXmlParseError(XmlToMacRoman(fMessage), fLine, fColumn));
}

DTDRedirectHandlers::~DTDRedirectHandlers() = default;

namespace {

// A "file:" URL's path ("file:///a/b" and "file:/a/b" give "/a/b"); empty for a URL
// that names another host.
std::u16string FileUrlPath(std::u16string_view url)
{
    // Drops the five characters of "file:"; callers test the scheme first, so they are there.
    url.remove_prefix(5);
    if (url.substr(0, 2) == u"//") {
        url.remove_prefix(2);
        const size_t slash = url.find(u'/');
        const std::u16string_view host = url.substr(0, slash);
        if (!host.empty() && host != u"localhost")
            return std::u16string();
        // A host without a slash after it names no file and leaves an empty path, which LocalFile
        // refuses.
        url = slash == std::u16string_view::npos ? std::u16string_view() : url.substr(slash);
    }
    std::u16string out;
    for (size_t i = 0; i < url.size(); ++i) {
        auto hex = [](char16_t c) {
            return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        };
        // "%20" gives 2 * 16 + 0 = 32, a space. The bound keeps both digits inside the text, and a
        // percent sign without two hex digits after it is copied as it stands.
        if (url[i] == u'%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
            out += char16_t(hex(url[i + 1]) * 16 + hex(url[i + 2]));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

} // namespace

// Turns a system id into an input for a file on this machine, or null when it names none. The
// caller gets the new input to own.
xc::DOMLSInput* DTDRedirectHandlers::LocalFile(const XMLCh* systemId, const XMLCh* baseUri) const
{
    if (systemId == nullptr || *systemId == 0)
        return nullptr;
    std::u16string path(systemId);
    const std::u16string scheme = XmlUrlScheme(path);
    if (scheme == u"file")
        path = FileUrlPath(path);
    else if (!scheme.empty())
        return nullptr; // a network resource: never fetched
    // A path can carry a zero character, for example from "%00" in a URL. The file source takes a
    // zero-terminated string and would open a shorter name than the one checked here.
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return nullptr;
    if (path[0] != u'/') {
        // Relative to the document (or the entity) that names it.
        std::u16string base = baseUri != nullptr ? std::u16string(baseUri) : std::u16string();
        const std::u16string baseScheme = XmlUrlScheme(base);
        if (baseScheme == u"file")
            base = FileUrlPath(base);
        else if (!baseScheme.empty())
            return nullptr;
        // The slash is kept: the base "/a/b/doc.xml" and the id "x.dtd" give "/a/b/x.dtd". A base
        // without a slash has no folder to start from.
        const size_t slash = base.rfind(u'/');
        if (slash == std::u16string::npos)
            return nullptr;
        path = base.substr(0, slash + 1) + path;
    }
    // The true hands the file source to the wrapper, which frees it when it is released itself.
    return new xc::Wrapper4InputSource(new xc::LocalFileInputSource(path.c_str()), true);
}

xc::DOMLSInput* DTDRedirectHandlers::resolveResource(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh* systemId,
                                                     const XMLCh* baseUri)
{
    try {
        // The redirect decides among three ways: empty, the named resource is looked for locally
        // if fLocalFiles allows it; containing "<?xml", it is the DTD's own text; otherwise it is
        // the path of the DTD file. In the last two the system id asked for plays no part.
        if (fRedirect.empty())
            return fLocalFiles ? LocalFile(systemId, baseUri) : nullptr;
        if (fRedirect.find(u"<?xml") != std::u16string::npos) {
            // The memory source points into these bytes without copying them, so they are held in
            // a field that outlasts this call. They must not change while the parser still reads
            // the source.
            fDtdBytes = XmlToUtf8(fRedirect);
            auto* source = new xc::MemBufInputSource(reinterpret_cast<const XMLByte*>(fDtdBytes.data()),
                                                     fDtdBytes.size(), "redirect");
            return new xc::Wrapper4InputSource(source, true);
        }
        std::string path;
        if (!XmlNativePath(XmlToUtf8(fRedirect), path))
            return nullptr;
        const std::u16string native = XmlFromUtf8(path);
        return new xc::Wrapper4InputSource(new xc::LocalFileInputSource(native.c_str()), true);
    } catch (...) {
        // No exception may travel back through the parser from here; the command learns of it by
        // OK.
        SetOK(false);
        return nullptr;
    }
}

// The three severities differ only in the code raised. A warning is raised as an error as well,
// with the code the DOM handler uses.
void SAX7QHandlers::warning(const xc::SAXParseException& e) { RaiseXmlCodeError(kXmlErrParseWarning, ParseErrorText(e)); }
void SAX7QHandlers::error(const xc::SAXParseException& e) { RaiseXmlCodeError(kXmlErrSaxParse, ParseErrorText(e)); }
void SAX7QHandlers::fatalError(const xc::SAXParseException& e) { RaiseXmlCodeError(kXmlErrSaxFatal, ParseErrorText(e)); }

// Nodes hold offsets into the pool and indexes into the attributes, so all of these are emptied
// together.
void SaxEventQueue::clear()
{
    fNodes.clear();
    fHead = 0;
    fPool.clear();
    fAttributes.clear();
}

// Answers a place and a length instead of a pointer, because the pool may move its characters as
// it grows.
SaxEventQueue::Span SaxEventQueue::Add(std::u16string_view text)
{
    const Span s { uint32_t(fPool.size()), uint32_t(text.size()) };
    if (!text.empty())
        fPool.append(text);
    return s;
}

// A null argument leaves its value marked absent, while an empty string is marked present with
// length 0. Finish with the returned node before the next event is added, as the nodes may move.
SAX7QNode& SaxEventQueue::Push(int32_t kind, const XMLCh* a, const XMLCh* b, const XMLCh* c)
{
    SAX7QNode& n = fNodes.emplace_back();
    n.kind = kind;
    if (a != nullptr)
        SetValue(n, 0, std::u16string_view(a));
    if (b != nullptr)
        SetValue(n, 1, std::u16string_view(b));
    if (c != nullptr)
        SetValue(n, 2, std::u16string_view(c));
    return n;
}

// Adds the end event of an empty element; the last event must be its start.
SAX7QNode& SaxEventQueue::PushEndOfLast()
{
    // The values of the last event stay where they are in the pool: the end shares them.
    SAX7QNode end;
    end.kind = 5;
    const SAX7QNode& start = fNodes.back();
    for (int i = 0; i < 2; ++i) {
        end.valueAt[i] = start.valueAt[i];
        end.valueLength[i] = start.valueLength[i];
    }
    // 3 is the bits of values 0 and 1, the name and the prefix, which are the two copied above.
    end.present = uint8_t(start.present & 3u);
    // The event is filled in a local first, since adding to the nodes may move the one that start
    // refers to.
    return fNodes.emplace_back(end);
}

// Text set earlier for the same value stays in the pool unused until clear. Bit i of present marks
// value i, so value 2 sets 4.
void SaxEventQueue::SetValue(SAX7QNode& node, int i, std::u16string_view text)
{
    const Span s = Add(text);
    node.valueAt[i] = s.at;
    node.valueLength[i] = s.length;
    node.present = uint8_t(node.present | (1u << i));
}

// Needs at least one event in the queue. A value at 10 with length 5 in a pool of 15 characters
// grows in place; had the pool reached 20, the joined text would be added anew at 20.
void SaxEventQueue::AppendToLast(std::u16string_view text)
{
    SAX7QNode& n = fNodes.back();
    // The last event's first value ends the pool unless something was added after it.
    if (n.valueAt[0] + n.valueLength[0] != fPool.size()) {
        // Joined in a string of its own, because the old value is a view into the pool that
        // SetValue is about to grow.
        const std::u16string joined = std::u16string(Value(n, 0)) + std::u16string(text);
        SetValue(n, 0, joined);
        return;
    }
    fPool.append(text);
    n.valueLength[0] += uint32_t(text.size());
    n.present = uint8_t(n.present | 1u);
}

// A node keeps only the index of its first attribute and a count, so its attributes must be added
// in one run, with none of another node's between them.
void SaxEventQueue::AddAttribute(SAX7QNode& node, const XMLCh* name, const XMLCh* value)
{
    if (node.attributeCount == 0)
        node.firstAttribute = uint32_t(fAttributes.size());
    const Span n = Add(name != nullptr ? std::u16string_view(name) : std::u16string_view());
    const Span v = Add(value != nullptr ? std::u16string_view(value) : std::u16string_view());
    fAttributes.emplace_back(n, v);
    ++node.attributeCount;
}

// The index j must be below the node's attributeCount; it is not checked here.
std::u16string_view SaxEventQueue::AttributeName(const SAX7QNode& node, uint32_t j) const
{
    return Text(fAttributes[node.firstAttribute + j].first);
}

std::u16string_view SaxEventQueue::AttributeValue(const SAX7QNode& node, uint32_t j) const
{
    return Text(fAttributes[node.firstAttribute + j].second);
}

// The parser may hand over one run of text in several pieces. Pieces that follow each other join
// into one event of kind 6, so "ab" and "cde" give a single event with a characterCount of 5. A
// CDATA section is an event of kind 7 by itself, and text after it starts a new one.
void SAX7QDocumentHandler::docCharacters(const XMLCh* chars, XMLSize_t length, bool cdataSection)
{
    const std::u16string_view text(chars, length);
    if (!cdataSection && !fEvents.empty() && fEvents.back().kind == 6) {
        fEvents.AppendToLast(text);
        fEvents.back().characterCount += int32_t(length);
        return;
    }
    SAX7QNode& n = fEvents.Push(cdataSection ? 7 : 6);
    fEvents.SetValue(n, 0, text);
    n.characterCount = int32_t(length);
}

void SAX7QDocumentHandler::docComment(const XMLCh* comment) { fEvents.Push(2, comment); }

void SAX7QDocumentHandler::docPI(const XMLCh* target, const XMLCh* data) { fEvents.Push(3, target, data); }

void SAX7QDocumentHandler::endDocument() { fEvents.Push(9); }

void SAX7QDocumentHandler::endElement(const xc::XMLElementDecl& decl, unsigned int, bool, const XMLCh* prefixName)
{
    // Gives back the level that startElement took for this element.
    fDepth.Leave();
    fEvents.Push(5, decl.getBaseName(), prefixName);
}

void SAX7QDocumentHandler::startElement(const xc::XMLElementDecl& decl, unsigned int, const XMLCh* prefixName,
                                        const xc::RefVectorOf<xc::XMLAttr>& attributes, XMLSize_t count, bool isEmpty,
                                        bool)
{
    // Tested before anything is queued, so an element beyond the depth limit leaves no event; the
    // exception ends the parse.
    if (!fDepth.Enter())
        throw XmlTooDeep {};
    // Without namespaces the parser gives a start no prefix but its end the name's own:
    // the start takes the name's too, so that both tell the same.
    const XMLCh* prefix = prefixName != nullptr ? prefixName : decl.getElementName()->getPrefix();
    SAX7QNode& n = fEvents.Push(4, decl.getBaseName(), prefix);
    for (XMLSize_t i = 0; i < count; ++i)
        fEvents.AddAttribute(n, GetAttrName(attributes, i), GetAttrValue(attributes, i));
    // The parser makes no separate end call for an empty element. Its level is given back here and
    // the end is queued right behind the start, after the attributes are in.
    if (isEmpty) {
        fDepth.Leave();
        fEvents.PushEndOfLast();
    }
}

void SAX7QDocumentHandler::XMLDecl(const XMLCh* version, const XMLCh* encoding, const XMLCh* standalone, const XMLCh*)
{
    // The encoding goes in as value 0 and the version as value 1, the reverse of the callback's
    // order.
    fEvents.Push(1, encoding, version, standalone);
}

void MyXMLFormatTarget::writeChars(const XMLByte* bytes, XMLSize_t count, xc::XMLFormatter*)
{
    // The formatter has no way to hear of a failed write, so the first error is kept in fError and
    // later ones do not replace it.
    if (OSErr e = WriteFileChecked(bytes, int32_t(count), fRefNum); e != 0 && fError == 0)
        fError = e;
}

// ---------------------------------------------------------------- documents

XML7QDoc::XML7QDoc(xc::DOMLSParser* builder, xc::DOMDocument* document, xc::DOMNode* root, DOM7QImplErrorHandler* errors,
                   bool ownsDocument)
    : fBuilder(builder), fDocument(document), fRoot(root), fErrors(errors), fSettings(new VXmlPrefs),
      fOwnsDocument(ownsDocument)
{
    // An id of 0 means the table refused the document; AddDocument tests for it.
    fId = DocumentIds().Register(this);
    try {
        if (const xc::DOMDocumentType* type = document != nullptr ? document->getDoctype() : nullptr) {
            fPublicId = XmlChars(type->getPublicId());
            fSystemId = XmlChars(type->getSystemId());
            fDoctypeName = XmlChars(type->getName());
        }
        if (document != nullptr) {
            fEncoding = XmlChars(document->getXmlEncoding());
            // The declared encoding comes first; the one the parser read with stands in when the
            // document declares none.
            if (fEncoding.empty())
                fEncoding = XmlChars(document->getInputEncoding());
            fVersion = XmlChars(document->getXmlVersion());
            fDocumentUri = XmlChars(document->getDocumentURI());
        }
    } catch (...) {
    }
    fSettings->AdoptDocument(document);
    // The root gets its id at once.
    if (root != nullptr)
        NodeId(root);
}

// Goes from the users to the used: the settings let go of the document, the node ids are retired
// while their nodes still exist, and then the library objects are released. The error handler goes
// after the builder, which may still point to it.
XML7QDoc::~XML7QDoc()
{
    fSettings->AdoptDocument(nullptr);
    fSettings.reset();
    for (const auto& [node, id] : fNodeIds)
        NodeIds().Retire(id);
    fNodeIds.clear();
    try {
        if (fBuilder != nullptr)
            fBuilder->release();
        // Only a document that the builder does not own is released here; one that the builder
        // made goes with it.
        if (fOwnsDocument && fDocument != nullptr)
            fDocument->release();
    } catch (...) {
    }
    delete fErrors;
    DocumentIds().Retire(fId);
}

// The same node answers the same id each time. A null node or a refused registration gives 0, and
// a refusal is not remembered, so the next call tries again.
uint32_t XML7QDoc::NodeId(xc::DOMNode* node)
{
    if (node == nullptr)
        return 0;
    auto it = fNodeIds.find(node);
    if (it != fNodeIds.end())
        return it->second;
    const uint32_t id = NodeIds().Register(node);
    if (id != 0)
        fNodeIds.emplace(node, id);
    return id;
}

// The table may find a node of another document; it counts only if this document registered it
// under this very id.
xc::DOMNode* XML7QDoc::NodeOf(uint32_t id) const
{
    xc::DOMNode* node = NodeIds().Lookup(id);
    if (node == nullptr)
        return nullptr;
    auto it = fNodeIds.find(node);
    return it != fNodeIds.end() && it->second == id ? node : nullptr;
}

// Call this before the node is freed. A new node could later get the same address and would then
// answer the old node's id.
void XML7QDoc::RetireNode(xc::DOMNode* node)
{
    auto it = fNodeIds.find(node);
    if (it == fNodeIds.end())
        return;
    NodeIds().Retire(it->second);
    fNodeIds.erase(it);
}

void XML7QDoc::RetireSubtree(xc::DOMNode* top)
{
    if (top == nullptr)
        return;
    // A list of pending nodes takes the place of recursion, so a deep tree does not use up the
    // call stack.
    std::vector<xc::DOMNode*> pending { top };
    while (!pending.empty()) {
        xc::DOMNode* n = pending.back();
        pending.pop_back();
        RetireNode(n);
        for (xc::DOMNode* c = n->getFirstChild(); c != nullptr; c = c->getNextSibling())
            pending.push_back(c);
    }
}

// ---------------------------------------------------------------- writers and readers

XML7QSaxWriter::XML7QSaxWriter(int16_t refNum, const XmlWriteOptions& options)
    : fRefNum(refNum), fIndent(options.indent), fTarget(refNum)
{
    try {
        const std::u16string encoding = XmlFromUtf8(options.encoding);
        // Characters the encoding cannot hold are written as character references: the euro sign
        // in ISO-8859-1 becomes &#x20AC;. If the formatter cannot be made it stays null, which
        // GetSaxWriter takes as failure.
        fFormatter.reset(new xc::XMLFormatter(encoding.c_str(), u"1.0", &fTarget, xc::XMLFormatter::NoEscapes,
                                              xc::XMLFormatter::UnRep_CharRef));
    } catch (...) {
        fFormatter.reset();
    }
}

XML7QSaxWriter::~XML7QSaxWriter()
{
    try {
        fFormatter.reset();
    } catch (...) {
        SetOK(false);
    }
}

// For markup, which must reach the file as it is; text content goes through WriteEscaped.
void XML7QSaxWriter::Write(std::u16string_view text)
{
    if (fFormatter == nullptr || text.empty())
        return;
    try {
        fFormatter->formatBuf(text.data(), text.size(), xc::XMLFormatter::NoEscapes);
    } catch (...) {
        SetOK(false);
    }
}

void XML7QSaxWriter::WriteEscaped(std::u16string_view text, xc::XMLFormatter::EscapeFlags escapes)
{
    if (fFormatter == nullptr || text.empty())
        return;
    try {
        fFormatter->formatBuf(text.data(), text.size(), escapes);
    } catch (...) {
        SetOK(false);
    }
}

void XML7QSaxWriter::WriteXmlDeclaration(const XmlWriteOptions& options)
{
    // Upper case serves the comparison only; the declaration carries the name as it was given.
    std::string upper = options.encoding;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    if (upper == "UTF-16") {
        static const XMLByte bom[2] = { 0xFF, 0xFE };
        // The mark goes straight to the target, before the formatter has written anything, since
        // it must be the first two bytes. FF FE says that the low byte comes first.
        fTarget.writeChars(bom, 2, nullptr);
    }
    Write(u"<?xml version=\"1.0\" encoding=\"" + XmlFromUtf8(options.encoding) + u"\"");
    if (options.standalone != 0)
        Write(u" standalone=\"yes\"");
    Write(u"?>");
    if (fIndent != 0) {
        Write(u"\r\n");
        fLineStart = 1;
    }
}

XML7QSaxReader::XML7QSaxReader(int16_t refNum) : fRefNum(refNum) {}

XML7QSaxReader::~XML7QSaxReader()
{
    try {
        // The parser holds bare pointers to the handlers, so it goes before them.
        fToken.reset();
        fParser.reset();
        fDocumentHandler.reset();
        fHandlers.reset();
        fSource.reset();
    } catch (...) {
    }
}

namespace {

// The bytes of an open file's descriptor from offset 0, read with pread so that the
// file's own position (the language's) is left where it is.
class DescriptorInputStream : public xc::BinInputStream {
public:
    explicit DescriptorInputStream(int fd) : fFd(fd) {}
    XMLFilePos curPos() const override { return fPos; }
    XMLSize_t readBytes(XMLByte* const buffer, const XMLSize_t max) override
    {
        ssize_t n;
        // A read broken off by a signal is tried again. A read error and the end of the file both
        // give 0, which the parser takes as the end of the input.
        do
            n = pread(fFd, buffer, max, off_t(fPos));
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return 0;
        fPos += XMLFilePos(n);
        return XMLSize_t(n);
    }
    const XMLCh* getContentType() const override { return nullptr; }

private:
    int fFd;
    XMLFilePos fPos = 0;
};

class DescriptorInputSource : public xc::InputSource {
public:
    explicit DescriptorInputSource(int fd) : fFd(fd) { setSystemId(u"document"); }
    // Each stream starts at offset 0 and belongs to the parser. Neither the source nor the stream
    // closes the descriptor, which stays the file's.
    xc::BinInputStream* makeStream() const override { return new DescriptorInputStream(fFd); }

private:
    int fFd;
};

} // namespace

// Sets the parser up without reading anything yet. False leaves a reader that NewSaxReader throws
// away.
bool XML7QSaxReader::Open()
{
    const int fd = TbFileNativeHandle(fRefNum);
    if (fd < 0)
        return false;
    try {
        fSource.reset(new DescriptorInputSource(fd));
        fParser.reset(new xc::SAXParser);
        ConfigureClosedParser(*fParser);
        fHandlers.reset(new SAX7QHandlers);
        fDocumentHandler.reset(new SAX7QDocumentHandler);
        fParser->installAdvDocHandler(fDocumentHandler.get());
        fParser->setErrorHandler(fHandlers.get());
        fParser->setEntityResolver(fHandlers.get());
        return true;
    } catch (...) {
        SetOK(false);
        return false;
    }
}

// ---------------------------------------------------------------- the manager

XMLMgr::~XMLMgr()
{
    fReaders.clear();
    fWriters.clear();
    fDocuments.clear();
}

// Takes over the builder, the error handler and, with ownsDocument, the document. On a null answer
// they have been released with the refused object, so the caller must not touch them.
XML7QDoc* XMLMgr::AddDocument(xc::DOMLSParser* builder, xc::DOMDocument* document, xc::DOMNode* root,
                              DOM7QImplErrorHandler* errors, bool ownsDocument)
{
    auto doc = std::make_unique<XML7QDoc>(builder, document, root, errors, ownsDocument);
    if (doc->Id() == 0)
        return nullptr;
    fDocuments.push_back(std::move(doc));
    return fDocuments.back().get();
}

XML7QDoc* XMLMgr::FindDocument(uint32_t id) const
{
    XML7QDoc* doc = id != 0 ? DocumentIds().Lookup(id) : nullptr;
    if (doc == nullptr)
        return nullptr;
    // The id table is not the manager's own, so the document must be in this manager's list as
    // well.
    for (const auto& d : fDocuments)
        if (d.get() == doc)
            return doc;
    return nullptr;
}

void XMLMgr::RemoveDocument(uint32_t id)
{
    XML7QDoc* doc = FindDocument(id);
    // An unknown id gives a null doc, which equals no entry of the list, so nothing is removed.
    auto it = std::find_if(fDocuments.begin(), fDocuments.end(), [&](const auto& d) { return d.get() == doc; });
    if (it != fDocuments.end())
        fDocuments.erase(it);
}

// The error is set only when no writer is found; otherwise the caller's value stays.
XML7QSaxWriter* XMLMgr::FindSaxWriter(int16_t refNum, int16_t& error) const
{
    for (const auto& w : fWriters)
        if (w->RefNum() == refNum)
            return w.get();
    error = kXmlErrNoSaxDocument;
    return nullptr;
}

void XMLMgr::RemoveSaxWriter(int16_t refNum)
{
    auto it = std::find_if(fWriters.begin(), fWriters.end(), [&](const auto& w) { return w->RefNum() == refNum; });
    if (it != fWriters.end())
        fWriters.erase(it);
}

XML7QSaxWriter* XMLMgr::GetSaxWriter(CommandCall& call, int16_t& error)
{
    const int16_t ref = int16_t(GetLongParam(call, 1));
    // Takes the error of the search, which does not matter here: no writer yet means that one is
    // to be made.
    int16_t none = 0;
    if (XML7QSaxWriter* w = FindSaxWriter(ref, none))
        return w;
    int32_t position = 0;
    // The position itself is not used; asking for it shows whether the number belongs to an open
    // file.
    if (ref == 0 || TbFileGetPosition(ref, &position) != 0) {
        error = kXmlErrFileNotOpen;
        return nullptr;
    }
    const XmlWriteOptions& options = CurrentXmlWriteOptions();
    auto writer = std::make_unique<XML7QSaxWriter>(ref, options);
    if (writer->Formatter() == nullptr) {
        error = kXmlErrNoSaxDocument;
        return nullptr;
    }
    // Written once, when the writer is made, so that the declaration stands before whatever the
    // commands write.
    writer->WriteXmlDeclaration(options);
    fWriters.push_back(std::move(writer));
    return fWriters.back().get();
}

XML7QSaxReader* XMLMgr::FindSaxReader(int16_t refNum) const
{
    for (const auto& r : fReaders)
        if (r->RefNum() == refNum)
            return r.get();
    return nullptr;
}

// The file is closed together with its reader; a file number without a reader is left as it is.
void XMLMgr::CloseSaxReader(int16_t refNum)
{
    auto it = std::find_if(fReaders.begin(), fReaders.end(), [&](const auto& r) { return r->RefNum() == refNum; });
    if (it == fReaders.end())
        return;
    CloseFileChecked(refNum);
    fReaders.erase(it);
}

XML7QSaxReader* XMLMgr::GetSaxReader(CommandCall& call)
{
    // Every read command comes here: the reader found is the short way, kept apart from
    // the making of a new one.
    const int16_t ref = int16_t(GetLongParam(call, 1));
    for (const auto& r : fReaders)
        if (r->RefNum() == ref)
            return r.get();
    return NewSaxReader(ref);
}

XML7QSaxReader* XMLMgr::NewSaxReader(int16_t ref)
{
    // The library must be initialised before a parser object is made.
    if (!XmlLibraryReady())
        return nullptr;
    auto reader = std::make_unique<XML7QSaxReader>(ref);
    // A reader that fails to open is not listed, so the next read command on the file tries
    // afresh.
    if (!reader->Open())
        return nullptr;
    fReaders.push_back(std::move(reader));
    return fReaders.back().get();
}

// May answer null, unlike XmlManager below, which makes the manager if there is none.
XMLMgr* TheXmlManager() { return gManager; }

XMLMgr& XmlManager()
{
    MakeXmlManagerIfNone();
    return *gManager;
}

void MakeXmlManagerIfNone()
{
    if (gManager == nullptr)
        gManager = new XMLMgr;
}

// The old manager goes first, taking its documents, writers and readers with it.
void MakeNewXmlManager()
{
    DestroyXmlManager();
    gManager = new XMLMgr;
}

void DestroyXmlManager()
{
    delete gManager;
    gManager = nullptr;
}

// ---------------------------------------------------------------- element references

std::string ElementRefText(const XML7QDoc* document, xc::DOMNode* element)
{
    const uint32_t doc = document != nullptr ? document->Id() : 0;
    uint32_t node = 0;
    // Asking for an id may register the node, which changes the document, hence the cast.
    if (document != nullptr && element != nullptr)
        node = const_cast<XML7QDoc*>(document)->NodeId(element);
    // Eight digits for each id and the closing zero: document 5 and node 18 give
    // "0000000500000012". A missing document or element gives eight zeros.
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", unsigned(doc), unsigned(node));
    return std::string(text, 16);
}

void FormatElementRef(CommandCall& call, XML7QDoc* document, xc::DOMNode* element)
{
    const std::string ref = ElementRefText(document, element);
    LanguageValue& r = *call.result;
    LanguageValueRecord made;
    // A result with no type yet, or already a fixed string, becomes a fixed string of 16; any
    // other type gets a text.
    if (r.type == kLvUndefined || r.type == kLvFixedString)
        made = MakeFixedString(16, PString(ref));
    else
        made = MakeText(ref.data(), int32_t(ref.size()));
    // The old value is let go before its bytes are overwritten. The bytes of made are then moved
    // over as they are, and made is not cleared, so the result alone holds the text.
    ClearValue(r);
    std::memcpy(static_cast<void*>(&r), &made, r.type == kLvFixedString || made.type == kLvFixedString
                                                   ? size_t(kLvFixedText + 1 + 16)
                                                   : sizeof(LanguageValue));
}

void ParseElementRefText(std::string_view text, uint32_t& document, uint32_t& element)
{
    // Eight hex digits fill 32 bits exactly. Other characters, lower-case letters among them, are
    // skipped without shifting, so "0000001G" gives 1; a text that ends early gives 0 for a group
    // it does not reach.
    auto group = [&](size_t from) {
        uint32_t v = 0;
        for (size_t i = from; i < from + 8 && i < text.size(); ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9')
                v = v * 16 + uint32_t(c - '0');
            else if (c >= 'A' && c <= 'F')
                v = v * 16 + uint32_t(c - 'A' + 10);
        }
        return v;
    };
    document = group(0);
    element = group(8);
}

void ParseElementRef(const LanguageValue& value, uint32_t& document, uint32_t& element)
{
    MakeXmlManagerIfNone();
    // Both start at 0, so a value of another type or without readable text gives ids that find no
    // document.
    document = element = 0;
    if (value.type != kLvAlpha && value.type != kLvFixedString && value.type != kLvText)
        return;
    uint8_t s[256] = {};
    if (!GetValueText(value, s))
        return;
    // The text comes as a Pascal string: its length in the first byte, the characters after it.
    ParseElementRefText(std::string_view(reinterpret_cast<const char*>(s + 1), s[0]), document, element);
}

bool ResolveElementRef(CommandCall& call, int16_t n, bool needElement, bool exportKind, ResolvedRef& out)
{
    out = ResolvedRef {};
    uint32_t doc = 0, node = 0;
    // Parameters count from 1. A missing one leaves both ids 0 and so ends in the error for no
    // document.
    if (n >= 1 && n <= call.count && call.params[n - 1] != nullptr)
        ParseElementRef(call.Param(n), doc, node);
    out.document = XmlManager().FindDocument(doc);
    if (out.document == nullptr) {
        // exportKind changes only which error is raised, not what is accepted.
        RaiseXmlCodeError(exportKind ? kXmlErrNoDocumentToExport : kXmlErrNoDocument);
        return false;
    }
    // Without needElement, out.element stays null even if the reference names a node.
    if (!needElement)
        return true;
    // When the element is not found, out.document is still set, though the answer is false.
    out.element = out.document->NodeOf(node);
    if (out.element == nullptr) {
        RaiseXmlCodeError(kXmlErrNoElement);
        return false;
    }
    return true;
}
