/*
 * Holds settings as an XML tree and reaches each value by a slash-separated path whose first
 * component names the root element. Getters walk the tree; setters check text and path first, then
 * walk it with `create` on, which appends missing elements and raises fChanged. VXmlPrefs keeps
 * the tree and its serialized bytes, VXmlPrefsFile adds loading and saving, and InstallXmlPrefs
 * offers both through a table of functions that take UTF-8 strings. There may be no document at
 * all: reads then fail, and the first write makes one.
 */
#include "net/xml/VXmlPrefsFile.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/core/VTextForms.h"
#include "framework/files/VFile.h"
#include "host/Gdi.h"
#include "host/SafeFile.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlText.h"
#include "toolbox/Memory.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace xc = xercesc;

namespace {

// VString counts its characters from 1, so the loop runs from 1 to n inclusive.
std::u16string Chars(const VString& s)
{
    std::u16string out;
    const int32_t n = s.GetLength();
    out.reserve(size_t(n > 0 ? n : 0));
    for (int32_t i = 1; i <= n; ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

// The null mark is cleared separately, so that the string counts as a value even when `text` is
// empty.
void Assign(VString& s, std::u16string_view text)
{
    s.FromUniChars(text.data(), 0, int32_t(text.size()));
    s.SetNull(false);
}

std::u16string Ansi(const char* text)
{
    return text != nullptr ? gdi::AnsiToUtf16(text, int32_t(std::strlen(text))) : std::u16string();
}

std::u16string Decimal(int64_t n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Widens byte by byte, which is right for ASCII alone; it is used on the ISO forms of dates and
// times.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A component's name and occurrence: "Name[n]" (n read up to "]") or "Name" (1).
struct Component {
    std::u16string_view name;
    int32_t occurrence = 1;
    // "b" and "b[1]" both mean occurrence 1 and find the same element. This flag keeps them apart
    // for NodeAtPathFrom, which makes a new "b" but looks for an existing "b[1]".
    bool indexed = false;
};

Component Split(std::u16string_view component)
{
    Component c;
    const size_t bracket = component.find(u'[');
    if (bracket == std::u16string_view::npos) {
        c.name = component;
        return c;
    }
    c.name = component.substr(0, bracket);
    c.indexed = true;
    std::u16string_view rest = component.substr(bracket + 1);
    // "b[2]" gives 2, and so does "b[2": without a "]" `close` is npos and substr takes all that
    // is left. An occurrence below 1 is never found, since matches are counted from 1.
    const size_t close = rest.find(u']');
    c.occurrence = ParseLongText(XmlToUtf8(rest.substr(0, close)));
    return c;
}

// The length is passed along, so the view need not end in a zero. Brackets are not name
// characters, so a component with an index has to go through Split first.
bool ValidName(std::u16string_view name)
{
    return !name.empty() && xc::XMLChar1_0::isValidName(reinterpret_cast<const XMLCh*>(name.data()), name.size());
}

// A node's name as paths compare it: its local name, or its qualified name when it
// has none or the component is qualified.
std::u16string_view NameOf(const xc::DOMNode* node, bool qualified)
{
    // An element made by plain createElement, as NewChild does for prefixed names, has no local
    // name; its node name stands in.
    const XMLCh* local = node->getLocalName();
    const XMLCh* name = qualified || local == nullptr ? node->getNodeName() : local;
    return name != nullptr ? std::u16string_view(name) : std::u16string_view();
}

// A colon in the path asks for the qualified name. An element p:font in a namespace is found as
// "font" and as "p:font", but not as "q:font".
bool Named(const xc::DOMNode* node, std::u16string_view name)
{
    return NameOf(node, name.find(u':') != std::u16string_view::npos) == name;
}

// A new element in the parent's namespace (a prefixed name: in none), as a parsed
// child of it would be.
xc::DOMElement* NewChild(xc::DOMNode* parent, std::u16string_view name)
{
    // A document node has no owner document, getOwnerDocument gives null for it, so it has to
    // serve as its own.
    xc::DOMDocument* doc = parent->getNodeType() == xc::DOMNode::DOCUMENT_NODE ? static_cast<xc::DOMDocument*>(parent)
                                                                               : parent->getOwnerDocument();
    const std::u16string n(name);
    xc::DOMElement* e = name.find(u':') == std::u16string_view::npos
                            ? doc->createElementNS(parent->getNamespaceURI(), n.c_str())
                            : doc->createElement(n.c_str());
    parent->appendChild(e);
    return e;
}

// Splits the whole path at once, for callers that must know the number of components or which is
// the last before they touch the tree.
std::vector<std::u16string> Components(std::u16string_view path)
{
    std::vector<std::u16string> out;
    VXmlNodePath p(path);
    std::u16string c;
    while (p.NextComponent(c))
        out.push_back(c);
    return out;
}

// Every component can be made: a valid name (the first one whole), at most the depth a
// settings document has.
bool PathCanBeMade(std::u16string_view path)
{
    // Meant to run before a path is created. NodeAtPath makes elements as it goes, so a bad name
    // in the third component would otherwise leave the first two behind in the tree.
    const std::vector<std::u16string> parts = Components(path);
    if (parts.empty() || parts.size() > size_t(kXmlPrefsMaxDepth))
        return false;
    // The root is compared and created by its whole component, so "a[1]/b" is refused for its
    // bracket while "a/b[1]" passes.
    for (size_t i = 0; i < parts.size(); ++i)
        if (!ValidName(i == 0 ? std::u16string_view(parts[i]) : Split(parts[i]).name))
            return false;
    return true;
}

// The element's value: its first child's when that is a text node.
std::u16string ValueOf(const xc::DOMNode* element)
{
    // An element that starts with a child element, a comment or a CDATA section therefore has an
    // empty value, even if text follows.
    const xc::DOMNode* first = element->getFirstChild();
    if (first != nullptr && first->getNodeType() == xc::DOMNode::TEXT_NODE)
        return XmlChars(first->getNodeValue());
    return std::u16string();
}

// Deeper than a settings document nests, walked without recursion.
bool TooDeep(const xc::DOMNode* root)
{
    // Counts the steps below `root`: one more for each way down, one less for each way up. Started
    // at the document node, the root element is at depth 1.
    int depth = 0;
    const xc::DOMNode* n = root;
    while (n != nullptr) {
        if (n->getFirstChild() != nullptr) {
            n = n->getFirstChild();
            if (++depth > kXmlPrefsMaxDepth)
                return true;
            continue;
        }
        // Climbs until a node has a next sibling to go on with. Stopping at `root` ends the walk
        // there, so nothing beside or above it is visited.
        while (n != nullptr && n != root && n->getNextSibling() == nullptr) {
            n = n->getParentNode();
            --depth;
        }
        if (n == nullptr || n == root)
            break;
        n = n->getNextSibling();
    }
    return false;
}

bool Blank(const XMLCh* s)
{
    for (; s != nullptr && *s != 0; ++s)
        if (*s != u' ' && *s != u'\t' && *s != u'\n' && *s != u'\r')
            return false;
    return true;
}

// The layout of the file it came from: whitespace-only text beside child elements.
void DropLayoutText(xc::DOMElement* root)
{
    // Values are read from an element's first child, so a line break kept in front of the child
    // elements would pass for the parent's value. The list of pending elements takes the place of
    // recursion.
    std::vector<xc::DOMElement*> pending { root };
    while (!pending.empty()) {
        xc::DOMElement* e = pending.back();
        pending.pop_back();
        bool hasElements = false;
        for (xc::DOMNode* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
            if (c->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
                hasElements = true;
                pending.push_back(static_cast<xc::DOMElement*>(c));
            }
        // An element without child elements keeps its text even when it is only blanks: there the
        // blanks are the value.
        if (!hasElements)
            continue;
        for (xc::DOMNode* c = e->getFirstChild(); c != nullptr;) {
            // Read before the removal, because a released node can no longer be asked for its
            // sibling. removeChild only unlinks the node; release gives it back.
            xc::DOMNode* next = c->getNextSibling();
            if (c->getNodeType() == xc::DOMNode::TEXT_NODE && Blank(c->getNodeValue()))
                e->removeChild(c)->release();
            c = next;
        }
    }
}

// Records the first error of a parse and stops it.
class ParseErrors : public xc::DOMErrorHandler {
public:
    bool handleError(const xc::DOMError& error) override
    {
        // Warnings neither stop the parse nor spoil its result. For the rest `seen` is what
        // counts: ParseBytes tests it apart from the returned document, since a parser can hand
        // back a partial tree.
        if (error.getSeverity() == xc::DOMError::DOM_SEVERITY_WARNING)
            return true;
        seen = true;
        return false;
    }
    bool seen = false;
};

// The registry keeps the object it returns, so callers release only the parsers, writers and
// outputs they create from it.
xc::DOMImplementationLS* LsImplementation()
{
    return static_cast<xc::DOMImplementationLS*>(xc::DOMImplementationRegistry::getDOMImplementation(u"LS"));
}

} // namespace

// ---------------------------------------------------------------- node paths

VXmlNodePath::VXmlNodePath(std::u16string_view path) : fRest(path), fLeadingSlash(!path.empty() && path[0] == u'/') {}

// The converted text is a temporary, which is enough because fRest holds its own copy of the path.
VXmlNodePath::VXmlNodePath(const VString& path) : VXmlNodePath(std::u16string_view(Chars(path))) {}

bool VXmlNodePath::NextComponent(std::u16string& out)
{
    ++fTaken;
    // Drops one slash at the front, so "/a/b" and "a//b" both give "a" and "b". A third slash in a
    // row leaves an empty component, which matches no element and is not a valid name.
    if (!fRest.empty() && fRest[0] == u'/')
        fRest.erase(0, 1);
    if (fRest.empty())
        return false;
    const size_t slash = fRest.find(u'/');
    if (slash == std::u16string::npos) {
        out = fRest;
        fRest.clear();
    } else {
        out = fRest.substr(0, slash);
        fRest.erase(0, slash + 1);
    }
    return true;
}

bool VXmlNodePath::NextComponent(VString& out)
{
    std::u16string c;
    if (!NextComponent(c))
        return false;
    Assign(out, c);
    return true;
}

// ---------------------------------------------------------------- complex nodes

VXmlComplexNode::VXmlComplexNode(const VString& name, int32_t fieldCount) : fName(new VText(name)), fFieldCount(fieldCount)
{
}

VXmlComplexNode::VXmlComplexNode(const char* ansiName, int32_t fieldCount) : fName(new VText), fFieldCount(fieldCount)
{
    Assign(*fName, Ansi(ansiName));
}

VXmlComplexNode::~VXmlComplexNode() { delete fName; }

// ---------------------------------------------------------------- documents

VXmlPrefs::VXmlPrefs(const char* namespaceUri) : VXmlPrefs(std::u16string_view(Ansi(namespaceUri))) {}

// The answer of XmlLibraryReady is not kept; the methods that parse, serialize or make a document
// ask again and fail when it is false.
VXmlPrefs::VXmlPrefs(std::u16string_view namespaceUri) : fNamespaceUri(namespaceUri) { XmlLibraryReady(); }

VXmlPrefs::~VXmlPrefs()
{
    ReleaseDocument();
    if (fSerialized != nullptr)
        TbHandleDispose(fSerialized);
}

// The three ways to hold a document end differently. A parsed one goes with fBuilder, the parser
// that owns it; one made by FindOrCreateChild is released itself; an adopted one is only
// forgotten, as it belongs to the caller.
void VXmlPrefs::ReleaseDocument()
{
    try {
        if (fBuilder != nullptr)
            fBuilder->release();
        else if (fMadeHere && fDocument != nullptr)
            fDocument->release();
    } catch (...) {
    }
    fBuilder = nullptr;
    fDocument = nullptr;
    fMadeHere = false;
    fChanged = false;
}

// ReleaseDocument alone leaves the last serialized bytes in place; here they go too, so
// SerializedText gives an empty string afterwards.
void VXmlPrefs::ClearDocument()
{
    ReleaseDocument();
    if (fSerialized != nullptr)
        TbHandleDispose(fSerialized);
    fSerialized = nullptr;
}

bool VXmlPrefs::ParseBytes(const void* bytes, size_t length)
{
    if (length > size_t(kXmlPrefsMaxBytes) || !XmlLibraryReady())
        return false;
    xc::DOMLSParser* parser = nullptr;
    try {
        xc::DOMImplementationLS* ls = LsImplementation();
        if (ls == nullptr)
            return false;
        parser = ls->createLSParser(xc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
        ConfigureClosedParser(*parser);
        ParseErrors errors;
        // The handler is a local object while the parser may live on as fBuilder, so the pointer
        // set here has to be taken back before this block ends.
        parser->getDomConfig()->setParameter(xc::XMLUni::fgDOMErrorHandler, static_cast<xc::DOMErrorHandler*>(&errors));
        // A file nested deeper than a settings document stops the parse at once: it is
        // damaged, and stays as it is.
        XmlDepthFilter depth { size_t(kXmlPrefsMaxDepth) };
        depth.Install(*parser);
        // The bytes are read in place and must last until parse returns. Source and wrapper are
        // both locals, hence the `false`: the wrapper must not delete what it wraps.
        xc::MemBufInputSource source(static_cast<const XMLByte*>(bytes), length, "XMLBob");
        xc::Wrapper4InputSource input(&source, false);
        xc::DOMDocument* doc = nullptr;
        try {
            doc = parser->parse(&input);
        } catch (...) {
            // Caught here and not by the outer handler, so that a parse that throws still passes
            // through the removal of filter and error handler below.
            doc = nullptr;
        }
        depth.Remove(*parser);
        parser->getDomConfig()->setParameter(xc::XMLUni::fgDOMErrorHandler, static_cast<const void*>(nullptr));
        // All tests come before ReleaseDocument, so a failed parse leaves the document held until
        // now as it was.
        if (errors.seen || depth.Exceeded() || doc == nullptr || doc->getDocumentElement() == nullptr || TooDeep(doc)) {
            parser->release();
            return false;
        }
        DropLayoutText(doc->getDocumentElement());
        ReleaseDocument();
        // The parser is kept because the document belongs to it: releasing it earlier would leave
        // fDocument pointing at freed nodes.
        fBuilder = parser;
        fDocument = doc;
        return true;
    } catch (...) {
        try {
            if (parser != nullptr)
                parser->release();
        } catch (...) {
        }
        return false;
    }
}

bool VXmlPrefs::ParseBuffer(const void* bytes, int32_t length)
{
    // Null bytes mean "no document" and count as success, so true does not promise that there is a
    // document to read.
    if (bytes == nullptr) {
        ReleaseDocument();
        return true;
    }
    return length >= 0 && ParseBytes(bytes, size_t(length));
}

bool VXmlPrefs::ParseCString(const char* bytes)
{
    return ParseBuffer(bytes, bytes != nullptr ? int32_t(std::strlen(bytes)) : 0);
}

bool VXmlPrefs::AdoptDocument(xc::DOMDocument* document)
{
    if (fBuilder != nullptr || fMadeHere)
        ReleaseDocument();
    // With neither fBuilder nor fMadeHere set, ReleaseDocument will not free this document. The
    // caller keeps it and must not release it while it is held here.
    fBuilder = nullptr;
    fMadeHere = false;
    fChanged = false;
    fDocument = document;
    if (document == nullptr)
        return true;
    try {
        return document->getDocumentElement() != nullptr;
    } catch (...) {
        return false;
    }
}

bool VXmlPrefs::Serialize(bool prettyPrint, xc::DOMNode* node)
{
    if (fDocument == nullptr || !XmlLibraryReady())
        return false;
    xc::DOMLSSerializer* writer = nullptr;
    xc::DOMLSOutput* output = nullptr;
    bool written = false;
    try {
        xc::DOMImplementationLS* ls = LsImplementation();
        if (ls == nullptr)
            return false;
        writer = ls->createLSSerializer();
        xc::DOMConfiguration* c = writer->getDomConfig();
        if (c->canSetParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, prettyPrint))
            c->setParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, prettyPrint);
        // The standard layout: no blank lines around the elements.
        if (c->canSetParameter(xc::XMLUni::fgDOMWRTXercesPrettyPrint, false))
            c->setParameter(xc::XMLUni::fgDOMWRTXercesPrettyPrint, false);
        // The byte order mark lets a reader tell the encoding from the first bytes, which matters
        // once the document is written in UTF-16.
        if (c->canSetParameter(xc::XMLUni::fgDOMWRTBOM, true))
            c->setParameter(xc::XMLUni::fgDOMWRTBOM, true);
        writer->setNewLine(u"\r\n");
        // The document is written in the encoding it was read in, so a UTF-16 file stays one; a
        // document made here names none and gets UTF-8.
        const XMLCh* encoding = fDocument->getXmlEncoding();
        xc::MemBufFormatTarget target(1023);
        output = ls->createLSOutput();
        output->setByteStream(&target);
        output->setEncoding(encoding != nullptr && *encoding != 0 ? encoding : u"UTF-8");
        // Asking for the root element means the whole document, so the XML declaration and
        // anything beside the root are written as well.
        xc::DOMNode* what = node == nullptr || node == fDocument->getDocumentElement() ? fDocument : node;
        if (writer->write(what, output)) {
            const int32_t size = int32_t(target.getLen());
            Handle bytes = TbHandleNew(size);
            // The size is asked back before the copy, which would otherwise write past a block
            // that came out smaller. The lock keeps the block from moving during the copy, and its
            // earlier state is then put back.
            if (bytes != nullptr && TbHandleGetSize(bytes) == size) {
                const uint8_t state = TbHandleGetState(bytes);
                TbHandleLock(bytes);
                std::memcpy(*bytes, target.getRawBuffer(), size_t(size));
                TbHandleSetState(bytes, state);
                // The old bytes go only once the new ones are complete, so a failed Serialize
                // leaves the previous result readable.
                if (fSerialized != nullptr)
                    TbHandleDispose(fSerialized);
                fSerialized = bytes;
                written = true;
            } else if (bytes != nullptr) {
                TbHandleDispose(bytes);
            }
        }
    } catch (...) {
        written = false;
    }
    // Outside the first try, so that writer and output are released after an exception too.
    try {
        if (output != nullptr)
            output->release();
        if (writer != nullptr)
            writer->release();
    } catch (...) {
    }
    return written;
}

std::string VXmlPrefs::SerializedText() const
{
    if (fSerialized == nullptr || *fSerialized == nullptr)
        return std::string();
    // The length comes from the handle and not from a closing zero, since UTF-16 text has zero
    // bytes inside it.
    return std::string(*fSerialized, size_t(TbHandleGetSize(fSerialized)));
}

xc::DOMNode* VXmlPrefs::FindOrCreateChild(xc::DOMNode* parent, std::u16string_view component, bool create, bool first)
{
    try {
        // Without a document the component becomes the root of a new one, taken whole, in
        // fNamespaceUri when that is not empty. Without `create` nothing is made and the answer is
        // null.
        if (fDocument == nullptr) {
            if (!create || !ValidName(component) || !XmlLibraryReady())
                return nullptr;
            xc::DOMImplementation* core = xc::DOMImplementationRegistry::getDOMImplementation(u"Core");
            if (core == nullptr)
                return nullptr;
            const std::u16string name(component);
            fDocument = core->createDocument(fNamespaceUri.empty() ? nullptr : fNamespaceUri.c_str(), name.c_str(), nullptr);
            fMadeHere = true;
            fChanged = true;
            return fDocument->getDocumentElement();
        }
        // No parent means the component has to be the root. A document has one root, so another
        // name is a miss even with `create` on.
        if (parent == nullptr) {
            xc::DOMElement* root = fDocument->getDocumentElement();
            return root != nullptr && Named(root, component) ? root : nullptr;
        }
        // For a walk that starts at a given node: the first component has to name that node
        // itself, not a child of it.
        if (first)
            return Named(parent, component) ? parent : nullptr;
        const Component c = Split(component);
        int32_t seen = 0;
        // Only elements of the right name are counted. With children a, b, a, b, the component
        // "b[2]" passes the first b with `seen` at 1 and returns the fourth child.
        for (xc::DOMNode* n = parent->getFirstChild(); n != nullptr; n = n->getNextSibling())
            if (n->getNodeType() == xc::DOMNode::ELEMENT_NODE && Named(n, c.name) && ++seen == c.occurrence)
                return n;
        if (!create || !ValidName(c.name))
            return nullptr;
        // One element is appended, whatever number was asked for: "b[3]" becomes the third only if
        // two exist. Lists therefore have to be written upwards from 1.
        fChanged = true;
        return NewChild(parent, c.name);
    } catch (...) {
        return nullptr;
    }
}

xc::DOMNode* VXmlPrefs::NodeAtPath(std::u16string_view path, bool create)
{
    // For "prefs/font[2]/size" the root must be named prefs, then its second font is taken, then
    // the first size in that. An empty path never enters the loop and gives null.
    VXmlNodePath p(path);
    std::u16string c;
    xc::DOMNode* node = nullptr;
    int32_t depth = 0;
    while (p.NextComponent(c)) {
        if (++depth > kXmlPrefsMaxDepth)
            return nullptr;
        node = FindOrCreateChild(node, c, create, p.IsFirstComponent());
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

xc::DOMNode* VXmlPrefs::NodeAtPathFrom(xc::DOMNode* start, std::u16string_view path, bool create)
{
    if (fDocument == nullptr)
        return start;
    if (start == nullptr)
        return nullptr;
    const std::vector<std::u16string> parts = Components(path);
    if (parts.empty() || parts.size() > size_t(kXmlPrefsMaxDepth))
        return nullptr;
    try {
        // The last component is made anew; one that names an occurrence ("b[2]") is
        // that occurrence, made when missing.
        auto makeLast = [&](xc::DOMNode* parent, const std::u16string& last) -> xc::DOMNode* {
            if (Split(last).indexed)
                return FindOrCreateChild(parent, last, true, false);
            return ValidName(last) ? (fChanged = true, NewChild(parent, last)) : nullptr;
        };
        // A single component names a child to make in `start`. With more than one, the first has
        // to name `start`: from an element a, "b" and "a/b" both make a new b in it.
        if (create && parts.size() == 1)
            return makeLast(start, parts[0]);
        if (!Named(start, parts[0]))
            return nullptr;
        xc::DOMNode* node = start;
        for (size_t i = 1; i < parts.size(); ++i) {
            if (create && i + 1 == parts.size())
                return makeLast(node, parts[i]);
            // Components in the middle are looked up and made only when missing; it is the last
            // one alone that is made anew each time.
            node = FindOrCreateChild(node, parts[i], create, false);
            if (node == nullptr)
                return nullptr;
        }
        return node;
    } catch (...) {
        return nullptr;
    }
}

namespace {

// The element's value becomes `text`: a new text node in place of its first child
// (or appended). An empty text leaves no empty text node behind.
bool StoreText(xc::DOMNode* element, std::u16string_view text, bool& changed)
{
    try {
        xc::DOMNode* first = element->getFirstChild();
        const bool firstIsText = first != nullptr && first->getNodeType() == xc::DOMNode::TEXT_NODE;
        // An equal text leaves `changed` alone, so setting values to what they already are does
        // not cause a file to be written again.
        if (firstIsText && XmlChars(first->getNodeValue()) == text)
            return true;
        if (text.empty() && (first == nullptr || firstIsText)) {
            if (first != nullptr)
                element->removeChild(first)->release();
            changed = true;
            return true;
        }
        const std::u16string t(text);
        xc::DOMText* node = element->getOwnerDocument()->createTextNode(t.c_str());
        if (first != nullptr)
            element->replaceChild(node, first)->release();
        else
            element->appendChild(node);
        changed = true;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool VXmlPrefs::GetText(std::u16string_view path, std::u16string& out)
{
    // Emptied first, so after a false the caller has an empty text and not an old one. A true with
    // an empty text means that the element exists without a value.
    out.clear();
    if (fDocument == nullptr)
        return false;
    xc::DOMNode* node = NodeAtPath(path, false);
    if (node == nullptr)
        return false;
    out = ValueOf(node);
    return true;
}

bool VXmlPrefs::SetText(std::u16string_view path, std::u16string_view text)
{
    // Both tests come before NodeAtPath, which creates as it walks: text that XML cannot carry
    // must not leave a new empty element behind.
    if (!XmlCharsAllowed(text) || !PathCanBeMade(path))
        return false;
    xc::DOMNode* node = NodeAtPath(path, true);
    return node != nullptr && StoreText(node, text, fChanged);
}

bool VXmlPrefs::GetString(const VString& path, VString& out)
{
    std::u16string text;
    const bool found = GetText(Chars(path), text);
    // Assigned even when nothing was found; `out` is then an empty string, and only the result
    // tells this from a stored empty one.
    Assign(out, text);
    return found;
}

bool VXmlPrefs::GetLong(const VString& path, int32_t& out)
{
    std::u16string text;
    out = 0;
    if (!GetText(Chars(path), text))
        return false;
    out = ParseLongText(XmlToUtf8(text));
    return true;
}

bool VXmlPrefs::GetBoolean(const VString& path, uint8_t& out)
{
    std::u16string text;
    out = 0;
    if (!GetText(Chars(path), text))
        return false;
    std::string word = XmlToUtf8(text);
    // Lowers ASCII letters by hand, so "True", as SetBoolean writes it, and "TRUE" both count. Any
    // other word, "1" included, gives false with `out` at 0, just as a missing element does.
    for (char& ch : word)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    if (word == "true") {
        out = 1;
        return true;
    }
    return word == "false";
}

bool VXmlPrefs::GetTime(const VString& path, int32_t& seconds)
{
    std::u16string text;
    if (!GetText(Chars(path), text))
        return false;
    // Reached only for an element that exists; otherwise `seconds` keeps its old value, unlike
    // GetLong, which sets 0 first.
    seconds = TimeFromISOText(XmlToUtf8(text));
    return true;
}

bool VXmlPrefs::GetDate(const VString& path, DateRecord& out)
{
    std::u16string text;
    if (!GetText(Chars(path), text))
        return false;
    out = DateFromISOText(XmlToUtf8(text));
    return true;
}

bool VXmlPrefs::GetTexts(std::u16string_view path, std::vector<std::u16string>& items)
{
    items.clear();
    std::u16string count;
    const std::u16string p(path);
    // A list is stored as a count beside numbered elements: two texts under "p" are p/ItemsCount
    // with "2", p/Item1 and p/Item2.
    if (!GetText(p + u"/ItemsCount", count))
        return false;
    // An unsigned count: a negative one reads to the first missing item.
    const uint32_t n = uint32_t(ParseLongText(XmlToUtf8(count)));
    for (uint32_t i = 1; i <= n; ++i) {
        std::u16string item;
        // A missing item makes the result false, but those read before it stay in `items`: a count
        // of 3 without Item3 gives two texts and false.
        if (!GetText(p + u"/Item" + Decimal(i), item))
            return false;
        items.push_back(std::move(item));
    }
    return true;
}

bool VXmlPrefs::SetTexts(std::u16string_view path, const std::vector<std::u16string>& items)
{
    const std::u16string p(path);
    // Every text is checked before the first write, so one that is not allowed leaves the stored
    // list as it was.
    for (const std::u16string& item : items)
        if (!XmlCharsAllowed(item))
            return false;
    // The count also ends the list for readers. Item elements left from a longer list stay in the
    // tree, but GetTexts does not go past the count.
    if (!SetText(p + u"/ItemsCount", Decimal(int64_t(items.size()))))
        return false;
    for (size_t i = 0; i < items.size(); ++i)
        if (!SetText(p + u"/Item" + Decimal(int64_t(i + 1)), items[i]))
            return false;
    return true;
}

bool VXmlPrefs::GetArray(const VString& path, VArrayString& out)
{
    out.Clear();
    std::vector<std::u16string> items;
    const bool all = GetTexts(Chars(path), items);
    // Items read before a gap are still handed over, with false as the result. The long, date and
    // time forms leave `out` empty in that case.
    for (const std::u16string& item : items) {
        VText text;
        Assign(text, item);
        out.AppendString(text);
    }
    return all;
}

bool VXmlPrefs::GetLongArray(const VString& path, VArrayLong& out)
{
    out.Clear();
    std::vector<std::u16string> items;
    if (!GetTexts(Chars(path), items))
        return false;
    for (const std::u16string& item : items)
        out.AppendLong(ParseLongText(XmlToUtf8(item)));
    return true;
}

bool VXmlPrefs::GetDateArray(const VString& path, VArrayDate& out)
{
    out.Clear();
    std::vector<std::u16string> items;
    if (!GetTexts(Chars(path), items))
        return false;
    for (const std::u16string& item : items)
        out.AppendDate(DateFromISOText(XmlToUtf8(item)));
    return true;
}

bool VXmlPrefs::GetTimeArray(const VString& path, VArrayHour& out)
{
    out.Clear();
    std::vector<std::u16string> items;
    if (!GetTexts(Chars(path), items))
        return false;
    for (const std::u16string& item : items)
        out.AppendHour(TimeFromISOText(XmlToUtf8(item)));
    return true;
}

bool VXmlPrefs::SetString(const VString& path, const VString& text) { return SetText(Chars(path), Chars(text)); }

bool VXmlPrefs::SetLong(const VString& path, int32_t value) { return SetText(Chars(path), Decimal(value)); }

bool VXmlPrefs::SetBoolean(const VString& path, uint8_t value)
{
    return SetText(Chars(path), value != 0 ? u"True" : u"False");
}

bool VXmlPrefs::SetTime(const VString& path, int32_t seconds)
{
    return SetText(Chars(path), Ascii(TimeToISOText(seconds)));
}

bool VXmlPrefs::SetDate(const VString& path, const DateRecord& date)
{
    return SetText(Chars(path), Ascii(DateToISOText(date)));
}

bool VXmlPrefs::SetArray(const VString& path, const VArrayString& items)
{
    std::vector<std::u16string> texts;
    for (int32_t i = 1; i <= items.GetCount(); ++i) {
        const VString* s = items.StringAt(i);
        // A null entry is stored as an empty text, so that the items after it keep their numbers.
        texts.push_back(s != nullptr ? Chars(*s) : std::u16string());
    }
    return SetTexts(Chars(path), texts);
}

bool VXmlPrefs::SetLongArray(const VString& path, const VArrayLong& items)
{
    std::vector<std::u16string> texts;
    for (int32_t i = 1; i <= items.GetCount(); ++i)
        texts.push_back(Decimal(items.GetLong(i)));
    return SetTexts(Chars(path), texts);
}

bool VXmlPrefs::SetDateArray(const VString& path, const VArrayDate& items)
{
    std::vector<std::u16string> texts;
    for (int32_t i = 1; i <= items.GetCount(); ++i) {
        DateRecord d;
        texts.push_back(Ascii(DateToISOText(items.GetDate(d, i))));
    }
    return SetTexts(Chars(path), texts);
}

bool VXmlPrefs::SetTimeArray(const VString& path, const VArrayHour& items)
{
    std::vector<std::u16string> texts;
    for (int32_t i = 1; i <= items.GetCount(); ++i)
        texts.push_back(Ascii(TimeToISOText(items.GetHour(i))));
    return SetTexts(Chars(path), texts);
}

bool VXmlPrefs::GetComplexNode(const VString& path, VXmlComplexNode& node)
{
    if (fDocument == nullptr)
        return false;
    xc::DOMNode* record = NodeAtPath(Chars(path), false);
    if (record == nullptr)
        return false;
    bool taken = false;
    for (int32_t i = 1; i <= node.GetFieldCount(); ++i) {
        VText name;
        node.GetFieldName(i, name);
        xc::DOMNode* field = FindOrCreateChild(record, Chars(name), false, false);
        // A field that is missing or has no content is passed over, so the node keeps whatever it
        // already had for it.
        if (field == nullptr || field->getFirstChild() == nullptr)
            continue;
        VText text;
        Assign(text, XmlChars(field->getFirstChild()->getNodeValue()));
        node.SetFieldText(i, text);
        taken = true;
    }
    // True only if at least one field had content; a record whose fields are all empty counts as
    // not there, which also ends the list in GetComplexNodeList.
    return taken;
}

bool VXmlPrefs::GetComplexNodeList(const VString& path, const VString& element, const VXmlComplexNode& prototype,
                                   VXmlComplexNodeList& list)
{
    // The open bracket is left for the loop to finish: path "recent" and element "file" give
    // "recent/file[1]", "recent/file[2]" and so on, until a record cannot be read.
    const std::u16string base = Chars(path) + u"/" + Chars(element) + u"[";
    bool any = false;
    for (int32_t i = 1;; ++i) {
        VXmlComplexNode* item = prototype.NewItem();
        if (item == nullptr)
            break;
        VText at;
        Assign(at, base + Decimal(i) + u"]");
        // An item that could not be filled never reached the list, so it has to be deleted here;
        // the others are handed to `list`.
        if (!GetComplexNode(at, *item)) {
            delete item;
            break;
        }
        list.AddLast(item);
        any = true;
    }
    if (!any)
        list.RemoveAll(false);
    return any;
}

VXmlPrefs::Fields VXmlPrefs::FieldsOf(const VXmlComplexNode& node)
{
    Fields fields;
    for (int32_t i = 1; i <= node.GetFieldCount(); ++i) {
        VText name, text;
        node.GetFieldName(i, name);
        node.GetFieldText(i, text);
        fields.emplace_back(Chars(name), Chars(text));
    }
    return fields;
}

bool VXmlPrefs::RecordAllowed(std::u16string_view element, const Fields& fields)
{
    // Field names must be plain names without an index, so SetRecord meets the first element of
    // each name. SetRecord does not repeat these tests, so its callers run them first.
    if (!ValidName(element))
        return false;
    for (const auto& [name, text] : fields)
        if (!ValidName(name) || !XmlCharsAllowed(text))
            return false;
    return true;
}

bool VXmlPrefs::SetRecord(std::u16string_view path, const Fields& fields)
{
    if (!PathCanBeMade(path))
        return false;
    xc::DOMNode* record = NodeAtPath(path, true);
    if (record == nullptr)
        return false;
    // Existing fields are overwritten in place. Elements in the record that `fields` does not name
    // stay as they are.
    for (const auto& [name, text] : fields) {
        xc::DOMNode* field = FindOrCreateChild(record, name, true, false);
        if (field == nullptr || !StoreText(field, text, fChanged))
            return false;
    }
    return true;
}

bool VXmlPrefs::SetComplexNode(const VString& path, const VXmlComplexNode& node)
{
    const Fields fields = FieldsOf(node);
    return RecordAllowed(Chars(node.GetName()), fields) && SetRecord(Chars(path), fields);
}

bool VXmlPrefs::SetComplexNodeList(const VString& path, const VXmlComplexNodeList& list)
{
    const int32_t count = list.GetCount();
    std::vector<Fields> records(size_t(count > 0 ? count : 0));
    VXmlComplexNode* first = count > 0 ? list.GetItem(1) : nullptr;
    // The whole list is copied and checked before anything is written, so a bad text in the third
    // record does not leave the first two changed.
    for (int32_t i = 1; i <= count; ++i)
        if (VXmlComplexNode* node = list.GetItem(i); node != nullptr) {
            records[size_t(i - 1)] = FieldsOf(*node);
            if (!RecordAllowed(Chars(node->GetName()), records[size_t(i - 1)]))
                return false;
        }
    if (first == nullptr)
        return true;
    // The first node's name serves as the element name for all records, since they are told apart
    // by their occurrence alone.
    const std::u16string base = Chars(path) + u"/" + Chars(first->GetName()) + u"[";
    for (int32_t i = 1; i <= count; ++i)
        if (list.GetItem(i) != nullptr)
            SetRecord(base + Decimal(i) + u"]", records[size_t(i - 1)]);
    return true;
}

// The forms with an ANSI path.
namespace {
// Made as a temporary in the calls below, it lives until the called method has returned, long
// enough for a path taken by reference.
struct AnsiPath : VText {
    explicit AnsiPath(const char* path) { Assign(*this, Ansi(path)); }
};
} // namespace

bool VXmlPrefs::GetStringC(const char* path, VString& out) { return GetString(AnsiPath(path), out); }
bool VXmlPrefs::GetLongC(const char* path, int32_t& out) { return GetLong(AnsiPath(path), out); }
bool VXmlPrefs::GetBooleanC(const char* path, uint8_t& out) { return GetBoolean(AnsiPath(path), out); }
bool VXmlPrefs::GetTimeC(const char* path, int32_t& seconds) { return GetTime(AnsiPath(path), seconds); }
bool VXmlPrefs::GetDateC(const char* path, DateRecord& out) { return GetDate(AnsiPath(path), out); }
bool VXmlPrefs::GetArrayC(const char* path, VArrayString& out) { return GetArray(AnsiPath(path), out); }
bool VXmlPrefs::GetLongArrayC(const char* path, VArrayLong& out) { return GetLongArray(AnsiPath(path), out); }
bool VXmlPrefs::GetDateArrayC(const char* path, VArrayDate& out) { return GetDateArray(AnsiPath(path), out); }
bool VXmlPrefs::GetTimeArrayC(const char* path, VArrayHour& out) { return GetTimeArray(AnsiPath(path), out); }
bool VXmlPrefs::GetComplexNodeListC(const char* path, const char* element, const VXmlComplexNode& prototype,
                                    VXmlComplexNodeList& list)
{
    return GetComplexNodeList(AnsiPath(path), AnsiPath(element), prototype, list);
}
bool VXmlPrefs::SetStringC(const char* path, const VString& text) { return SetString(AnsiPath(path), text); }
bool VXmlPrefs::SetLongC(const char* path, int32_t value) { return SetLong(AnsiPath(path), value); }
bool VXmlPrefs::SetBooleanC(const char* path, uint8_t value) { return SetBoolean(AnsiPath(path), value); }
bool VXmlPrefs::SetTimeC(const char* path, int32_t seconds) { return SetTime(AnsiPath(path), seconds); }
bool VXmlPrefs::SetDateC(const char* path, const DateRecord& date) { return SetDate(AnsiPath(path), date); }
bool VXmlPrefs::SetArrayC(const char* path, const VArrayString& items) { return SetArray(AnsiPath(path), items); }
bool VXmlPrefs::SetLongArrayC(const char* path, const VArrayLong& items) { return SetLongArray(AnsiPath(path), items); }
bool VXmlPrefs::SetDateArrayC(const char* path, const VArrayDate& items) { return SetDateArray(AnsiPath(path), items); }
bool VXmlPrefs::SetTimeArrayC(const char* path, const VArrayHour& items) { return SetTimeArray(AnsiPath(path), items); }
bool VXmlPrefs::SetComplexNodeListC(const char* path, const VXmlComplexNodeList& list)
{
    return SetComplexNodeList(AnsiPath(path), list);
}

// ---------------------------------------------------------------- files

VXmlPrefsFile::VXmlPrefsFile(VFile* file, const char* namespaceUri) : VXmlPrefs(namespaceUri), fFile(file) {}

VXmlPrefsFile::VXmlPrefsFile(std::string nativePath, std::u16string_view namespaceUri)
    : VXmlPrefs(namespaceUri), fNativePath(std::move(nativePath))
{
}

// A VFile, when there is one, decides the path, and it is asked again at each Load and Save.
std::string VXmlPrefsFile::NativePath() const { return fFile != nullptr ? fFile->GetNativePath() : fNativePath; }

bool VXmlPrefsFile::Load()
{
    const std::string path = NativePath();
    if (path.empty())
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist counts as empty settings. Any other failure, such as
        // missing permission, is reported, so that it is not taken for a fresh start.
        if (errno != ENOENT)
            return false;
        // No file is an empty settings file.
        ParseBuffer(nullptr, 0);
        return true;
    }
    struct stat st {};
    bool parsed = false;
    // Only a regular file has a size that says how much to read; the limit is tested before memory
    // is taken for it.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kXmlPrefsMaxBytes) {
        std::vector<char> bytes(size_t(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            // A read broken off by a signal is tried again. An early end or another error leaves
            // `done` short, and a shortened document is not parsed.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        // The whole file with its length: a UTF-16 file holds zero bytes.
        if (done == bytes.size())
            parsed = ParseBytes(bytes.data(), done);
    }
    close(fd);
    // Set only on success: x.Save skips writing for a document that came from the file and has not
    // changed.
    if (parsed)
        fFromFile = true;
    return parsed;
}

bool VXmlPrefsFile::Save()
{
    const std::string path = NativePath();
    if (path.empty() || !HasDocument() || !Serialize(true, nullptr))
        return false;
    Handle bytes = GetSerializedBytes();
    // Zero means that the file was replaced. 0600 lets only the owner read and write it.
    if (ReplaceFileSafely(path, *bytes, size_t(TbHandleGetSize(bytes)), 0600) != 0)
        return false;
    // Reached only after a good write; after a failed one the document still counts as unsaved and
    // a later save tries again.
    MarkSaved();
    fFromFile = true;
    return true;
}

bool VXmlPrefsFile::ParseBuffer(const void* bytes, int32_t length)
{
    if (!VXmlPrefs::ParseBuffer(bytes, length))
        return false;
    // The document no longer mirrors the file, even if nothing in it changes afterwards, so the
    // next save has to write it.
    fFromFile = false;
    return true;
}

bool IsValidElementPath(std::u16string_view path)
{
    // One leading slash is allowed. "a//b" and "a/" are refused, because each leaves an empty
    // component and that is not a valid name.
    if (!path.empty() && path[0] == u'/')
        path.remove_prefix(1);
    if (path.empty())
        return false;
    while (true) {
        const size_t slash = path.find(u'/');
        std::u16string_view c = path.substr(0, slash);
        const size_t bracket = c.find(u'[');
        if (!ValidName(c.substr(0, bracket)))
            return false;
        if (bracket != std::u16string_view::npos) {
            // For "a[12]" this is "12]": at least one digit and the bracket at the very end, so
            // "a[]" and "a[2]x" are refused.
            std::u16string_view index = c.substr(bracket + 1);
            if (index.size() < 2 || index.back() != u']')
                return false;
            index.remove_suffix(1);
            // Nine digits give at most 999999999, which fits in an int32_t, so the sum below
            // cannot overflow.
            if (index.size() > 9)
                return false;
            int32_t n = 0;
            for (char16_t d : index) {
                if (d < u'0' || d > u'9')
                    return false;
                n = n * 10 + (d - u'0');
            }
            if (n < 1)
                return false;
        }
        if (slash == std::u16string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

// ---------------------------------------------------------------- the settings table

namespace {

VXmlPrefsFile* Impl(const XmlPrefsDocument& doc) { return static_cast<VXmlPrefsFile*>(doc.impl); }

// The document object is made at its first use and stays in doc.impl until x.Close deletes it.
VXmlPrefsFile& Ensure(XmlPrefsDocument& doc)
{
    if (doc.impl == nullptr)
        doc.impl = new VXmlPrefsFile(doc.path, XmlFromUtf8(doc.namespaceUri));
    return *Impl(doc);
}

// A path the table may write: a document made from nothing takes the table's root.
bool MayWrite(XmlPrefsDocument& doc, const std::string& path)
{
    // Ensure runs in every case, so callers may use Impl(doc) after this function. With a document
    // in place, the walk itself compares the root.
    if (Ensure(doc).HasDocument() || doc.rootName.empty())
        return true;
    VXmlNodePath p(XmlFromUtf8(path));
    std::u16string first;
    return p.NextComponent(first) && first == XmlFromUtf8(doc.rootName);
}

bool ReadRecords(VXmlPrefs& prefs, const std::string& path, const std::string& element, std::vector<XmlComplexNode>& out)
{
    out.clear();
    const std::u16string base = XmlFromUtf8(path + "/" + element + "[");
    for (int32_t i = 1;; ++i) {
        xc::DOMNode* record = prefs.NodeAtPath(base + Decimal(i) + u"]", false);
        if (record == nullptr)
            break;
        XmlComplexNode node;
        // All child elements are taken, whatever their names, and an empty field is kept with an
        // empty text. Here the list ends at the first record that is missing, not at one that is
        // empty.
        for (xc::DOMNode* c = record->getFirstChild(); c != nullptr; c = c->getNextSibling())
            if (c->getNodeType() == xc::DOMNode::ELEMENT_NODE)
                node.emplace_back(XmlToUtf8(NameOf(c, false)), XmlToUtf8(ValueOf(c)));
        out.push_back(std::move(node));
    }
    return !out.empty();
}

} // namespace

void InstallXmlPrefs()
{
    // The functions below capture nothing; what lasts between calls is in the XmlPrefsDocument
    // they are given.
    XmlServices& x = TheXmlServices();
    x.Available = [] { return XmlLibraryReady(); };
    x.Load = [](XmlPrefsDocument& doc) {
        VXmlPrefsFile& f = Ensure(doc);
        // Load also succeeds when there is no file, so HasDocument decides: true here means that
        // settings were really read.
        if (f.Load() && f.HasDocument())
            return true;
        f.ClearDocument();
        return false;
    };
    x.ParseText = [](XmlPrefsDocument& doc, const std::string& text) {
        VXmlPrefsFile& f = Ensure(doc);
        // Nothing is no document: the parser would say so through an exception, and
        // its messages and unwinding tables would stay in memory for that alone (a new
        // data file's empty block at every --new).
        if (!text.empty() && f.ParseBuffer(text.data(), int32_t(text.size())))
            return true;
        f.ClearDocument();
        return false;
    };
    x.SerialiseText = [](const XmlPrefsDocument& doc, std::string& out) {
        VXmlPrefsFile* f = Impl(doc);
        if (f == nullptr || !f->Serialize(true, nullptr))
            return false;
        out = f->SerializedText();
        return true;
    };
    x.Save = [](XmlPrefsDocument& doc) {
        VXmlPrefsFile& f = Ensure(doc);
        // Writes only when there is something new: a change since loading, or a document that did
        // not come from the file.
        return (f.IsFromFile() && !f.IsChanged()) || f.Save();
    };
    x.Close = [](XmlPrefsDocument& doc) {
        delete Impl(doc);
        doc.impl = nullptr;
    };
    x.GetString = [](const XmlPrefsDocument& doc, const std::string& path, std::string& out) {
        VXmlPrefsFile* f = Impl(doc);
        std::u16string text;
        if (f == nullptr || !f->GetText(XmlFromUtf8(path), text))
            return false;
        out = XmlToUtf8(text);
        return true;
    };
    x.SetString = [](XmlPrefsDocument& doc, const std::string& path, const std::string& text) {
        // The order matters: MayWrite makes the object that Impl(doc) then reads, so the pointer
        // is not null by the time SetText is called.
        return XmlTextAllowed(text) && MayWrite(doc, path) && Impl(doc)->SetText(XmlFromUtf8(path), XmlFromUtf8(text));
    };
    x.GetComplexNodeList = [](const XmlPrefsDocument& doc, const std::string& path, const std::string& element,
                              std::vector<XmlComplexNode>& out) {
        out.clear();
        VXmlPrefsFile* f = Impl(doc);
        return f != nullptr && f->HasDocument() && ReadRecords(*f, path, element, out);
    };
    x.SetComplexNodeList = [](XmlPrefsDocument& doc, const std::string& path, const std::string& element,
                              const std::vector<XmlComplexNode>& nodes) {
        const std::u16string name = XmlFromUtf8(element);
        std::vector<VXmlPrefs::Fields> records;
        // Converts and checks all records first; a refused field returns before the tree is
        // touched.
        for (const XmlComplexNode& node : nodes) {
            VXmlPrefs::Fields fields;
            for (const auto& [field, text] : node) {
                if (!XmlTextAllowed(field) || !XmlTextAllowed(text))
                    return false;
                fields.emplace_back(XmlFromUtf8(field), XmlFromUtf8(text));
            }
            if (!VXmlPrefs::RecordAllowed(name, fields))
                return false;
            records.push_back(std::move(fields));
        }
        // Comes after the checks and before the first Impl(doc), which relies on the object made
        // here. With no records nothing is written and the result is true.
        if (!MayWrite(doc, path))
            return false;
        const std::u16string base = XmlFromUtf8(path) + u"/" + name + u"[";
        for (size_t i = 0; i < records.size(); ++i)
            if (!Impl(doc)->SetRecord(base + Decimal(int64_t(i + 1)) + u"]", records[i]))
                return false;
        return true;
    };
}
