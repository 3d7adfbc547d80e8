/*
 * Turns the events of a parse into calls on a stack of element handlers linked through `parent`,
 * and wraps handles, local files and fetched URLs as input sources for the DOM parser. A start tag
 * asks the current handler for a child and makes that child current; the end tag deletes it and
 * goes back to the parent. The root handler has to be set before the parse, since without one the
 * events only count depth. The source makers give null on failure rather than let an exception
 * out.
 */
#include "net/xml/SaxHandlers.h"

#include "net/services/XmlFetchServices.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlText.h"
#include "toolbox/Memory.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include <algorithm>
#include <cctype>

namespace {

// Null reads as an empty text, so an absent id or message needs no check by the callers.
std::u16string Chars(const XMLCh* text)
{
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

std::string MacText(const XMLCh* text) { return XmlToMacRoman(Chars(text)); }

const XMLCh kBlobName[] = { u'B', u'l', u'o', u'b', 0 };
const XMLCh kUrlName[] = { u'U', u'R', u'L', 0 };

// The handle stays locked while the library reads its bytes in place.
class LockedBlobSource : public xercesc::MemBufInputSource {
public:
    // Lock runs while the base's arguments are made, so the pointer the base keeps is that of a
    // block already locked. The final `false` leaves the bytes to the handle: the destructor
    // unlocks it and does not dispose of it.
    explicit LockedBlobSource(Handle h)
        : MemBufInputSource(reinterpret_cast<const XMLByte*>(Lock(h)), XMLSize_t(TbHandleGetSize(h)), kBlobName,
                            false),
          fHandle(h)
    {
    }
    ~LockedBlobSource() override { TbHandleUnlock(fHandle); }

private:
    static const char* Lock(Handle h)
    {
        TbHandleLock(h);
        return *h;
    }
    Handle fHandle;
};

// A fetched document: the source keeps its bytes.
struct FetchedBytes {
    std::string bytes;
};
// FetchedBytes stands first because bases are built in order: the string must already be in place
// when MemBufInputSource takes its address. As an ordinary member it would be built too late.
class FetchedSource : private FetchedBytes, public xercesc::MemBufInputSource {
public:
    explicit FetchedSource(std::string body)
        : FetchedBytes { std::move(body) },
          MemBufInputSource(reinterpret_cast<const XMLByte*>(bytes.data()), XMLSize_t(bytes.size()), kUrlName, false)
    {
    }
};

// Takes over `source` in every case: the wrapper adopts it (`true`) and deletes it with itself,
// and when no wrapper can be made it is deleted here. For a blob that deletion also unlocks the
// handle.
xercesc::DOMLSInput* Wrap(xercesc::InputSource* source)
{
    if (!source)
        return nullptr;
    try {
        return new xercesc::Wrapper4InputSource(source, true);
    } catch (...) {
        delete source;
        return nullptr;
    }
}

} // namespace

// ------------------------------------------------------------------ element handlers

XML_Handlers* XML_Handlers::ChildHandler(const std::string&) { return nullptr; }
void XML_Handlers::Attribute(const std::string&, const std::string&) {}
void XML_Handlers::Characters(const XMLCh*, XMLSize_t) {}
void XML_Handlers::Error(const std::string&, int32_t, int32_t, const std::string&) {}
void XML_Handlers::FatalError(const std::string&, int32_t, int32_t, const std::string&) {}
void XML_Handlers::Warning(const std::string&, int32_t, int32_t, const std::string&) {}

SAX_Handlers::~SAX_Handlers()
{
    // After a complete parse only the root is left; after a broken one, the rest too.
    while (fCurrent) {
        XML_Handlers* parent = fCurrent->parent;
        delete fCurrent;
        fCurrent = parent;
    }
}

void SAX_Handlers::SetRootHandler(XML_Handlers* root)
{
    fCurrent = root;
}

void SAX_Handlers::startElement(const XMLCh* const name, xercesc::AttributeList& attributes)
{
    // Counted before the test for a root, as endElement leaves before its own test, so the two
    // stay in step even when no handler is set.
    if (!fDepth.Enter())
        throw XmlTooDeep {};
    if (!fCurrent)
        return;
    XML_Handlers* child = fCurrent->ChildHandler(MacText(name));
    // An element nobody handles still takes its level, so that its end pops the right one.
    if (!child) {
        try {
            child = new XML_Handlers;
        } catch (...) {
            return;
        }
    }
    child->parent = fCurrent;
    // The child gets its attributes before it becomes current, so a handler has seen them all
    // before any text or child element reaches it.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
        child->Attribute(MacText(attributes.getName(i)), MacText(attributes.getValue(i)));
    fCurrent = child;
}

void SAX_Handlers::endElement(const XMLCh* const)
{
    fDepth.Leave();
    // The root is never popped: an end without its start changes nothing.
    if (!fCurrent || !fCurrent->parent)
        return;
    XML_Handlers* parent = fCurrent->parent;
    // The delete runs the destructor in which a handler finishes its element; the parent is still
    // alive then and can take the result.
    delete fCurrent;
    fCurrent = parent;
}

void SAX_Handlers::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // One run of text may come in several calls, so a handler that wants the whole value has to
    // gather the pieces. The length counts, not a closing zero.
    if (fCurrent)
        fCurrent->Characters(chars, length);
}

void SAX_Handlers::resetDocument()
{
    // Goes back to the root and to depth zero, so that handlers left by a parse that stopped
    // midway do not receive the next document's events.
    fDepth.Reset();
    while (fCurrent && fCurrent->parent) {
        XML_Handlers* parent = fCurrent->parent;
        delete fCurrent;
        fCurrent = parent;
    }
}

void SAX_Handlers::warning(const xercesc::SAXParseException& e)
{
    if (fCurrent)
        fCurrent->Warning(MacText(e.getSystemId()), int32_t(e.getLineNumber()), int32_t(e.getColumnNumber()),
                          MacText(e.getMessage()));
}

void SAX_Handlers::error(const xercesc::SAXParseException& e)
{
    if (fCurrent)
        fCurrent->Error(MacText(e.getSystemId()), int32_t(e.getLineNumber()), int32_t(e.getColumnNumber()),
                        MacText(e.getMessage()));
}

void SAX_Handlers::fatalError(const xercesc::SAXParseException& e)
{
    if (fCurrent)
        fCurrent->FatalError(MacText(e.getSystemId()), int32_t(e.getLineNumber()), int32_t(e.getColumnNumber()),
                             MacText(e.getMessage()));
}

// ------------------------------------------------------------------ resolver and sources

xercesc::InputSource* SaxDTDRedirectHandlers::resolveEntity(const XMLCh* const, const XMLCh* const)
{
    const std::u16string file = XmlFromUtf8(path);
    try {
        return new xercesc::LocalFileInputSource(reinterpret_cast<const XMLCh*>(file.c_str()));
    } catch (...) {
        return nullptr;
    }
}

bool IsUrlText(const std::string& text)
{
    auto startsWith = [&](const char* prefix) {
        const size_t n = std::char_traits<char>::length(prefix);
        if (text.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

xercesc::DOMLSInput* MakeBlobInputSource(Handle handle)
{
    if (!handle)
        return nullptr;
    xercesc::InputSource* source = nullptr;
    try {
        source = new LockedBlobSource(handle);
    } catch (...) {
        return nullptr;
    }
    return Wrap(source);
}

xercesc::DOMLSInput* MakePathInputSource(const std::string& text)
{
    xercesc::InputSource* source = nullptr;
    try {
        if (IsUrlText(text)) {
            std::string body;
            // The whole document is fetched before any source exists, so a failed fetch shows as
            // null here and not as a parse error later.
            if (!gXmlFetchServices.FetchUrl(text, body))
                return nullptr;
            source = new FetchedSource(std::move(body));
        } else {
            const std::u16string file = XmlFromUtf8(text);
            source = new xercesc::LocalFileInputSource(reinterpret_cast<const XMLCh*>(file.c_str()));
        }
    } catch (...) {
        return nullptr;
    }
    return Wrap(source);
}

void FormatXmlErrorText(std::string& out, const XMLCh*, int32_t line, int32_t column, const XMLCh* message)
{
    out = FormatXmlParseError(MacText(message), int16_t(line), int16_t(column));
    if (out.size() > 255)
        out.resize(255);
}
