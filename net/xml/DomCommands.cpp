/*
 * Carries out the language commands that parse, create, walk, change and export XML documents held
 * as Xerces DOM trees. Each command body runs inside Guarded, resolves the reference in its first
 * parameter to a document and element of the XML manager (parsing and creating make a new document
 * instead), works on the DOM, then sets OK and the result. Documents made here are handed to the
 * manager with AddDocument and live until they are removed there. RegisterDomCommands connects the
 * bodies to their command numbers, and UnregisterDomCommands takes back those still in place.
 */
#include "net/xml/DomCommands.h"

#include "framework/core/VIntlMgr.h"
#include "host/DialogProvider.h"
#include "host/SafeFile.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/VariableRefs.h"
#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlText.h"
#include "net/xml/XmlWriteOptions.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace xc = xercesc;

namespace {

// --- Parameters ------------------------------------------------------------------------

bool Present(const CommandCall& call, int16_t n) { return n >= 1 && n <= call.count && call.params[n - 1] != nullptr; }

bool IsTextValue(const LanguageValue& v) { return v.type == kLvText || v.type == kLvFixedString || v.type == kLvAlpha; }

bool IsNumberValue(const LanguageValue& v)
{
    return v.type == kLvReal || v.type == kLvLong || v.type == kLvInteger || v.type == kLvLong8;
}

// Parameter n as a text; false (and empty) when it is absent or of another kind.
bool TextParam(const CommandCall& call, int16_t n, std::u16string& out)
{
    // Cleared first, so a false return leaves no old text behind. A parameter that holds an empty
    // text still returns true, which DomCountChildrenBody and DomAttributeByNameBody use to tell
    // it from a missing one.
    out.clear();
    if (!Present(call, n) || !IsTextValue(call.Param(n)))
        return false;
    out = CharsOf(call.Param(n));
    return true;
}

std::u16string TextParamOrEmpty(const CommandCall& call, int16_t n)
{
    std::u16string s;
    TextParam(call, n, s);
    return s;
}

// A value of any kind as a text, the way attribute values take it.
std::u16string ValueChars(const LanguageValue& v)
{
    if (IsTextValue(v))
        return CharsOf(v);
    // A value that is not a text is formatted as Mac Roman first and then widened to UTF-16.
    const std::string mac = XmlValueText(v);
    return XmlFromMacRoman(mac.data(), mac.size());
}

void StoreIfAsked(std::u16string_view text, CommandCall& call, int16_t n)
{
    if (Present(call, n))
        StoreTextInParam(text, call, n);
}

void StoreNumberIfAsked(int32_t value, CommandCall& call, int16_t n)
{
    // The number is stored as its decimal text, not as a numeric value: 12 arrives as the two
    // characters "12".
    if (Present(call, n))
        StoreTextInParam(XmlFromUtf8(std::to_string(value)), call, n);
}

// A native path (UTF-8) as the language holds paths.
std::string LanguagePath(const std::string& native)
{
    // A Pascal string: p[0] holds the length, at most 255, and the characters start at p[1]. A
    // name that cannot be converted gives an empty path.
    uint8_t p[256] = {};
    if (TbFileNameFromUtf8(native.c_str(), p) != noErr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The framework's comparison of names (its default options).
bool SameName(std::u16string_view a, std::u16string_view b)
{
    // Without the international manager only names that agree code unit by code unit match. With
    // it the manager's rules decide, so callers go through this function and do not compare names
    // with ==.
    VIntlMgr* intl = IntlMgr();
    if (intl == nullptr)
        return a == b;
    return intl->CompareUniChars(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), false) == 0;
}

bool ValidXmlName(std::u16string_view name)
{
    // This checks the characters of the name only. A name with a prefix can pass here and still be
    // refused by the DOM when no namespace goes with it, which DomCreateDocumentBody handles
    // separately.
    return !name.empty() && xc::XMLChar1_0::isValidName(reinterpret_cast<const XMLCh*>(name.data()), name.size());
}

std::u16string NameOf(const xc::DOMNode* node)
{
    return node != nullptr ? XmlChars(node->getNodeName()) : std::u16string();
}

std::u16string TextChildren(const xc::DOMNode* node)
{
    std::u16string text;
    CollectElementText(node, text);
    return text;
}

xc::DOMNode* FirstElementFrom(xc::DOMNode* n)
{
    // The search includes the node passed in, so a caller that walks on must pass the next sibling
    // and not the element just found, or it would get the same one again. Text and comments
    // between elements are skipped; null means the list has ended.
    while (n != nullptr && n->getNodeType() != xc::DOMNode::ELEMENT_NODE)
        n = n->getNextSibling();
    return n;
}

// Stores the element's attributes into the two arrays at `first` when they are asked.
void StoreAttributesIfAsked(const xc::DOMNode* node, int16_t first, CommandCall& call)
{
    // Only the first of the two array parameters is tested here; when it is absent neither array
    // is filled.
    if (!Present(call, first))
        return;
    std::vector<std::u16string> names, values;
    CollectAttributes(node, names, values);
    StoreAttributeArrays(first, names, values, call);
}

// Every body: the XML-support check first, the library's exceptions caught (OK 0 and,
// for a command that yields an element, the null reference).
template <typename Body> void Guarded(CommandCall& call, bool yieldsElement, Body body)
{
    // The body does not run at all without XML support. Commands that yield an element must leave
    // a reference on every path, so the null one is stored here and again in the handler below.
    if (!CheckXmlSupport()) {
        if (yieldsElement)
            FormatElementRef(call, nullptr, nullptr);
        return;
    }
    try {
        body();
    } catch (...) {
        SetOK(false);
        if (yieldsElement)
            FormatElementRef(call, nullptr, nullptr);
    }
}

// The document's encoding and actual encoding (what the serialiser writes and
// declares); empty stands for none.
void SetDocumentEncoding(xc::DOMDocument* document, const std::u16string& encoding)
{
    // The cast relies on the document being one of Xerces' own, as both the parser and the Core
    // implementation make them. The two setters are not part of the public DOM interface.
    auto* impl = static_cast<xc::DOMDocumentImpl*>(document);
    impl->setXmlEncoding(encoding.c_str());
    impl->setInputEncoding(encoding.c_str());
}

// --- Parsing -----------------------------------------------------------------------------

xc::DOMImplementationLS* LsImplementation()
{
    // The registry keeps the implementation, so nobody here releases it. The result can be null
    // and is tested by the caller.
    return static_cast<xc::DOMImplementationLS*>(xc::DOMImplementationRegistry::getDOMImplementation(u"LS"));
}

// Parses the input into a new document of the manager and stores its root's reference
// as the result (16 zeros when no document results).
void ParseIntoDocument(CommandCall& call, xc::InputSource& source)
{
    // Parameters 2 and 3 have the same meaning for the file and the variable command, so they are
    // read here and not in the two bodies. The redirect has an effect only when validation is
    // asked for.
    const bool validate = Present(call, 2) && GetBooleanParam(call, 2) != 0;
    const std::u16string redirect = TextParamOrEmpty(call, 3);
    if (!XmlLibraryReady()) {
        RaiseXmlCodeError(kXmlErrNotAvailable);
        FormatElementRef(call, nullptr, nullptr);
        return;
    }
    xc::DOMImplementationLS* ls = LsImplementation();
    if (ls == nullptr) {
        SetOK(false);
        FormatElementRef(call, nullptr, nullptr);
        return;
    }
    // From here to AddDocument this function owns the parser and the error handler through raw
    // pointers. The calls that set up and run the parse sit inside the try block, so that an
    // exception still reaches the cleanup below.
    xc::DOMLSParser* parser = ls->createLSParser(xc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
    auto* errors = new DOM7QImplErrorHandler;
    std::unique_ptr<DTDRedirectHandlers> resolver;
    xc::DOMDocument* document = nullptr;
    XmlDepthFilter depth;
    try {
        // The closed configuration comes first, so that the settings after it take precedence
        // where they touch the same parameter.
        ConfigureClosedParser(*parser);
        xc::DOMConfiguration* c = parser->getDomConfig();
        c->setParameter(xc::XMLUni::fgDOMEntities, true);
        // Together with the next setting this ends the parse at the first validation error, and a
        // document that breaks its DTD or schema is treated like one that is not well formed.
        c->setParameter(xc::XMLUni::fgXercesValidationErrorAsFatal, true);
        c->setParameter(xc::XMLUni::fgXercesContinueAfterFatalError, false);
        if (validate) {
            c->setParameter(xc::XMLUni::fgDOMValidate, true);
            c->setParameter(xc::XMLUni::fgXercesSchema, true);
            c->setParameter(xc::XMLUni::fgXercesLoadExternalDTD, true);
            // The DTD or schema comes from the redirect or from a local file only.
            resolver = std::make_unique<DTDRedirectHandlers>(redirect, true);
            c->setParameter(xc::XMLUni::fgDOMResourceResolver, static_cast<xc::DOMLSResourceResolver*>(resolver.get()));
        } else {
            c->setParameter(xc::XMLUni::fgDOMValidate, false);
            c->setParameter(xc::XMLUni::fgXercesLoadExternalDTD, false);
        }
        c->setParameter(xc::XMLUni::fgDOMErrorHandler, static_cast<xc::DOMErrorHandler*>(errors));
        // OK becomes 1 before the parse, and nothing later in this function sets it to 1 again:
        // each failure branch below puts it back to 0. A new failure path has to do the same.
        SetOK(true);
        depth.Install(*parser);
        // The wrapper does not adopt the source (false), since the source lives on the caller's
        // stack and must not be deleted with the wrapper.
        xc::Wrapper4InputSource input(&source, false);
        document = parser->parse(&input);
        // On success the parser lives on inside the manager's document, while the resolver is
        // destroyed below. Detaching it keeps the parser from holding a dangling pointer.
        if (resolver != nullptr)
            c->setParameter(xc::XMLUni::fgDOMResourceResolver, static_cast<const void*>(nullptr));
    } catch (...) {
        SetOK(false);
        document = nullptr;
    }
    // The filter is a local object and the parser may outlive this call, so it is taken out before
    // anything else is decided.
    depth.Remove(*parser);
    // An error the parser has already recorded wins over the depth message, so the caller sees the
    // first cause. With no such error the depth limit is written into the handler as the reason.
    if (depth.Exceeded() && !errors->ParseFailed()) {
        // The parse stopped at the first element past the bound: a damaged document.
        SetOK(false);
        document = nullptr;
        errors->Refuse(XmlFromUtf8(XmlTooDeepMessage(depth.Limit())));
    }
    resolver.reset();
    // The parser can return a partly built document after an error, so a non-null pointer alone
    // does not mean success. The handler has to be asked as well.
    xc::DOMElement* root = document != nullptr && !errors->ParseFailed() ? document->getDocumentElement() : nullptr;
    if (root == nullptr) {
        SetOK(false);
        try {
            // Releasing the parser frees the DOM it still owns. An exception from it is swallowed
            // so that the handler is deleted and the null reference stored; the handler goes last
            // because the parser still points to it.
            parser->release();
        } catch (...) {
        }
        delete errors;
        FormatElementRef(call, nullptr, nullptr);
        return;
    }
    // The document owns the parser (and with it the DOM) and the error handler.
    XML7QDoc* doc = XmlManager().AddDocument(parser, document, root, errors, false);
    if (doc == nullptr)
        SetOK(false);
    FormatElementRef(call, doc, doc != nullptr ? root : nullptr);
}

void DomParseFileBody(CommandCall& call)
{
    Guarded(call, true, [&] {
        std::u16string path;
        // An absent first parameter, or one that is not a text, leaves the path empty, and an
        // empty path opens the file dialog.
        TextParam(call, 1, path);
        std::string native;
        if (path.empty()) {
            FileDialogRequest request;
            request.kind = DialogKind::OpenFile;
            request.title = kDomImportDialogTitle;
            const FileDialogAnswer answer = HostRunFileDialog(request);
            if (answer.confirmed && !answer.paths.empty())
                native = answer.paths.front();
        } else if (!XmlNativePath(XmlToUtf8(path), native)) {
            native.clear();
        }
        // A cancelled dialog and a path that cannot be turned into a native one both arrive here
        // with an empty name and end the same way: OK 0 and the null reference.
        if (native.empty()) {
            SetOK(false);
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        // A local file by its path: never a URL.
        const std::u16string file = XmlFromUtf8(native);
        xc::LocalFileInputSource source(file.c_str());
        ParseIntoDocument(call, source);
    });
}

bool LittleEndian()
{
    // The number 1 has its low byte first in memory only on a little-endian machine.
    const uint16_t one = 1;
    uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

void DomParseVariableBody(CommandCall& call)
{
    Guarded(call, true, [&] {
        const LanguageValue* v = Present(call, 1) ? &call.Param(1) : nullptr;
        if (v != nullptr && (v->type == kLvBlob || v->type == kLvPicture)) {
            Handle h = v->DataHandle();
            const int32_t size = h != nullptr && *h != nullptr ? TbHandleGetSize(h) : 0;
            // A copy: the value's block may move while the parse runs nested code.
            const std::string bytes = size > 0 ? std::string(*h, size_t(size)) : std::string();
            // The source does not adopt the buffer (false), so the local copy has to live until
            // ParseIntoDocument returns. An empty value is still parsed, as zero bytes, and fails
            // in the parser.
            xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "XMLBob", false);
            ParseIntoDocument(call, source);
            return;
        }
        if (v != nullptr && IsTextValue(*v)) {
            // A text holds characters: they are parsed as such, whatever encoding the
            // declaration names.
            const std::u16string chars = CharsOf(*v);
            // The length is in bytes: three characters make 6. As the buffer is in the machine's
            // own byte order, the encoding set below must name that order, and it takes precedence
            // over the one in the XML declaration.
            xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(chars.data()), chars.size() * sizeof(char16_t),
                                         "XMLBob", false);
            source.setEncoding(LittleEndian() ? xc::XMLUni::fgUTF16LEncodingString : xc::XMLUni::fgUTF16BEncodingString);
            ParseIntoDocument(call, source);
            return;
        }
        SetOK(false);
        FormatElementRef(call, nullptr, nullptr);
    });
}

// --- The document ------------------------------------------------------------------------

void DomDocumentInfoBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        std::u16string text;
        ResolvedRef r;
        // A reference that cannot be resolved does not end the command. The text stays empty and
        // is still stored, so the function result is defined in that case too; only the final
        // SetOK(true) is skipped.
        const bool known = ResolveElementRef(call, 1, false, false, r);
        if (known) {
            // An absent selector counts as 0 and, like any number outside 1 to 6, gives an empty
            // text with OK 1.
            switch (Present(call, 2) ? GetLongParam(call, 2) : 0) {
            case 1: text = r.document->DoctypePublicId(); break;
            case 2: text = r.document->DoctypeSystemId(); break;
            case 3: text = r.document->DoctypeName(); break;
            case 4: text = r.document->Encoding(); break;
            case 5: text = r.document->Version(); break;
            case 6: text = r.document->DocumentUri(); break;
            default: break;
            }
        }
        const std::string mac = XmlToMacRoman(text);
        Handle h = TbHandleNew(int32_t(mac.size()));
        if (h != nullptr && !mac.empty())
            std::memcpy(*h, mac.data(), mac.size());
        SetTextResultFromHandle(call, h);
        // Storing the result does not take the handle over, so it is disposed of here.
        if (h != nullptr)
            TbHandleDispose(h);
        if (known)
            SetOK(true);
    });
}

void DomCloseDocumentBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, false, false, r))
            return;
        // The whole document goes, not just the element the reference names. r.document must not
        // be used after this call.
        XmlManager().RemoveDocument(r.document->Id());
        SetOK(true);
    });
}

void DomParseErrorBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, false, false, r))
            return;
        // A document made by DomCreateDocumentBody is added without an error handler, so the
        // pointer can be null. The answer is then an empty message with line and column "0".
        const DOM7QImplErrorHandler* e = r.document->ErrorHandler();
        StoreIfAsked(e != nullptr ? e->Message() : std::u16string(), call, 2);
        StoreNumberIfAsked(e != nullptr ? e->Line() : 0, call, 3);
        StoreNumberIfAsked(e != nullptr ? e->Column() : 0, call, 4);
        SetOK(true);
    });
}

void DomSetOptionsBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, false, true, r))
            return;
        const std::u16string encoding = TextParamOrEmpty(call, 2);
        // The encoding is checked before anything is changed, so a refused one leaves the
        // standalone and pretty-print settings as they were.
        if (!isSupportedEncoding(encoding)) {
            RaiseXmlCodeError(kXmlErrEncoding, XmlToMacRoman(encoding));
            return;
        }
        // The encoding is kept in two places that must agree: the DOM, which the serialiser reads,
        // and the manager's document, which DomDocumentInfoBody reports.
        SetDocumentEncoding(r.document->Document(), encoding);
        r.document->SetEncoding(encoding);
        if (Present(call, 3))
            r.document->Document()->setXmlStandalone(GetBooleanParam(call, 3) != 0);
        if (Present(call, 4))
            r.document->SetPrettyPrint(GetBooleanParam(call, 4) != 0 ? 1 : 0);
        SetOK(true);
    });
}

void DomCreateDocumentBody(CommandCall& call)
{
    Guarded(call, true, [&] {
        const std::u16string name = TextParamOrEmpty(call, 1);
        const std::u16string ns = TextParamOrEmpty(call, 2);
        if (!ValidXmlName(name)) {
            RaiseXmlCodeError(kXmlErrInvalidName, XmlToMacRoman(name));
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        xc::DOMImplementation* core = xc::DOMImplementationRegistry::getDOMImplementation(u"Core");
        xc::DOMDocument* document = nullptr;
        try {
            // An empty namespace has to be passed as a null pointer, which is how the DOM says
            // that there is none. The call also creates the root element under the given name.
            document = core != nullptr ? core->createDocument(ns.empty() ? nullptr : ns.c_str(), name.c_str(), nullptr)
                                       : nullptr;
        } catch (const xc::DOMException&) {
            // A qualified name its namespace refuses.
            RaiseXmlCodeError(kXmlErrInvalidName, XmlToMacRoman(name));
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        if (document == nullptr) {
            SetOK(false);
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        const std::u16string encoding = XmlFromUtf8(CurrentXmlWriteOptions().encoding);
        SetDocumentEncoding(document, encoding);
        xc::DOMElement* root = document->getDocumentElement();
        // The manager's document owns the DOM from here (also when no id could be had).
        XML7QDoc* doc = XmlManager().AddDocument(nullptr, document, root, nullptr, true);
        if (doc == nullptr) {
            SetOK(false);
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        doc->SetEncoding(encoding);
        // Attribute names and values follow the name and the namespace, from parameter 3 on.
        if (call.count > 2)
            SetAttributesFromPairs(call, root, 3);
        SetOK(true);
        FormatElementRef(call, doc, root);
    });
}

// --- Export ------------------------------------------------------------------------------

// The element serialised with the document's pretty-print flag: the whole document
// when it is the root. False (OK 0) when nothing could be written.
bool SerializeElement(XML7QDoc& doc, xc::DOMNode* element, std::string& bytes)
{
    // The serialiser's settings belong to the document, and the output is copied out of them. On
    // failure `bytes` is left as it was, so callers must test the result first.
    VXmlPrefs& view = doc.Settings();
    if (!view.Serialize(doc.PrettyPrint() != 0, element)) {
        SetOK(false);
        return false;
    }
    bytes = view.SerializedText();
    return true;
}

void DomExportFileBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, true, r))
            return;
        const std::u16string path = TextParamOrEmpty(call, 2);
        std::string native;
        if (path.empty()) {
            FileDialogRequest request;
            request.kind = DialogKind::SaveFile;
            request.title = kDomExportDialogTitle;
            const FileDialogAnswer answer = HostRunFileDialog(request);
            // Cancelling the save dialog is not an XML error: OK becomes 0 and no error is raised,
            // unlike a given path that cannot be used.
            if (!answer.confirmed || answer.paths.empty()) {
                SetOK(false); // nothing written
                return;
            }
            native = answer.paths.front();
        } else if (!XmlNativePath(XmlToUtf8(path), native)) {
            RaiseXmlCodeError(kXmlErrExportFile, XmlToMacRoman(path));
            return;
        }
        // The document variable is set before anything is serialised or written, so it names the
        // chosen file even when the export then fails.
        SetDocumentVariable(PString(LanguagePath(native)));
        // The output is built completely in memory first. A failure to serialise therefore returns
        // before the file on disk is touched.
        std::string bytes;
        if (!SerializeElement(*r.document, r.element, bytes))
            return;
        // The old file stays whole until the new one is written.
        if (ReplaceFileSafely(native, bytes.data(), bytes.size()) != 0) {
            RaiseXmlCodeError(kXmlErrExportFile, LanguagePath(native));
            return;
        }
        SetOK(true);
    });
}

// UTF-16 bytes after their byte-order mark as characters.
std::u16string Utf16Chars(const std::string& bytes)
{
    // Without a byte-order mark the bytes are taken in the machine's own order.
    bool little = LittleEndian();
    size_t at = 0;
    if (bytes.size() >= 2) {
        const uint8_t a = uint8_t(bytes[0]), b = uint8_t(bytes[1]);
        if (a == 0xFF && b == 0xFE)
            little = true, at = 2;
        else if (a == 0xFE && b == 0xFF)
            little = false, at = 2;
    }
    std::u16string out;
    out.reserve((bytes.size() - at) / 2);
    // Characters are put together from two bytes, so the buffer needs no alignment. FF FE 41 00
    // sets little and at = 2, then 0x41 | 0x00 << 8 gives "A". An odd byte at the end is dropped
    // by the at + 1 test.
    for (; at + 1 < bytes.size(); at += 2) {
        const uint8_t a = uint8_t(bytes[at]), b = uint8_t(bytes[at + 1]);
        out.push_back(little ? char16_t(a | b << 8) : char16_t(b | a << 8));
    }
    return out;
}

void DomExportVariableBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, true, r))
            return;
        if (!Present(call, 2)) {
            RaiseXmlCodeError(kXmlErrParameterKind);
            return;
        }
        // The kind of the receiving variable picks the format: a blob or picture gets the
        // serialised bytes unchanged in the document's encoding, anything else gets characters.
        const uint8_t kind = GetOutParamKind(call, 2);
        if (kind == kLvBlob || kind == kLvPicture) {
            std::string bytes;
            if (!SerializeElement(*r.document, r.element, bytes))
                return;
            Handle h = TbHandleNew(int32_t(bytes.size()));
            if (h == nullptr) {
                SetOK(false);
                return;
            }
            if (!bytes.empty())
                std::memcpy(*h, bytes.data(), bytes.size());
            // The handle is handed over to the parameter: unlike the one in DomDocumentInfoBody,
            // it is not disposed of here.
            SetObjectParamHandle(call, 2, h, kind);
            SetOK(true);
            return;
        }
        // A text: serialised as UTF-16, its declaration naming the document's own
        // encoding, which is put back afterwards.
        xc::DOMDocument* dom = r.document->Document();
        const XMLCh* own = dom->getXmlEncoding();
        const bool hadOwn = own != nullptr && *own != 0;
        // The name is copied before the encoding is changed, because `own` points into the
        // document. `kept` is what goes back, possibly empty; `declared` is what the text shows,
        // and falls back to the current write options when the document has no encoding of its
        // own.
        const std::u16string kept = hadOwn ? std::u16string(own) : std::u16string();
        const std::u16string declared = hadOwn ? kept : XmlFromUtf8(CurrentXmlWriteOptions().encoding);
        SetDocumentEncoding(dom, u"UTF-16");
        std::string bytes;
        bool written = false;
        // The exception is caught here and not left to Guarded, because the line after the block
        // must put the old encoding back. Otherwise the document would stay marked as UTF-16 and
        // later exports would use it.
        try {
            written = SerializeElement(*r.document, r.element, bytes);
        } catch (...) {
            written = false;
            SetOK(false);
        }
        SetDocumentEncoding(dom, kept);
        if (!written)
            return;
        std::u16string text = Utf16Chars(bytes);
        // Only the name is exchanged, 6 characters for the length of `declared`: a declaration
        // that says "UTF-16" then says "ISO-8859-1", say, while the text itself stays UTF-16
        // characters.
        const size_t at = text.find(u"UTF-16");
        if (at != std::u16string::npos)
            text.replace(at, 6, declared);
        StoreTextInParam(text, call, 2);
        SetOK(true);
    });
}

// --- Walking -----------------------------------------------------------------------------

void StoreFoundElement(CommandCall& call, const ResolvedRef& r, xc::DOMNode* found)
{
    // When nothing was found the name and value parameters are cleared, so a loop over siblings
    // does not go on with the values of the last element. The end of the list is reported by OK 0
    // and the null reference, without an error.
    StoreIfAsked(NameOf(found), call, 2);
    StoreIfAsked(found != nullptr ? TextChildren(found) : std::u16string(), call, 3);
    SetOK(found != nullptr);
    FormatElementRef(call, r.document, found);
}

void DomFirstChildBody(CommandCall& call)
{
    Guarded(call, true, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r)) {
            FormatElementRef(call, r.document, nullptr);
            return;
        }
        StoreFoundElement(call, r, FirstElementFrom(r.element->getFirstChild()));
    });
}

void DomNextSiblingBody(CommandCall& call)
{
    Guarded(call, true, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r)) {
            FormatElementRef(call, r.document, nullptr);
            return;
        }
        // The walk starts at the next sibling and not at the element itself, since
        // FirstElementFrom would return the element at once.
        StoreFoundElement(call, r, FirstElementFrom(r.element->getNextSibling()));
    });
}

void DomChildByNameBody(CommandCall& call)
{
    Guarded(call, true, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r)) {
            FormatElementRef(call, r.document, nullptr);
            return;
        }
        // Both index errors and a missing name leave through this helper, so that the result is a
        // null reference each time an error is raised.
        auto fail = [&](int16_t code) {
            RaiseXmlCodeError(code);
            FormatElementRef(call, r.document, nullptr);
        };
        const std::u16string name = TextParamOrEmpty(call, 2);
        if (!Present(call, 3) || !IsNumberValue(call.Param(3)) || GetRealParam(call, 3) < 1) {
            fail(kXmlErrChildIndex);
            return;
        }
        const double index = GetRealParam(call, 3);
        int32_t seen = 0;
        xc::DOMNode* found = nullptr;
        for (xc::DOMNode* c = FirstElementFrom(r.element->getFirstChild()); c != nullptr;
             c = FirstElementFrom(c->getNextSibling())) {
            if (!SameName(XmlChars(c->getNodeName()), name))
                continue;
            // The index stays a real number and is compared with the count of matches so far, so a
            // fraction rounds up: 1.5 picks the second match. DomAttributeByIndexBody cuts the
            // fraction off instead.
            if (++seen >= index) {
                found = c;
                break;
            }
        }
        if (found == nullptr) {
            // The count tells the two failures apart. With two children named "item", index 3 ends
            // with seen = 2 and an index error; with no such child seen is 0 and the name is
            // reported as missing.
            fail(seen == 0 ? kXmlErrNoChildNamed : kXmlErrChildIndex);
            return;
        }
        StoreIfAsked(TextChildren(found), call, 4);
        StoreAttributesIfAsked(found, 5, call);
        SetOK(true);
        FormatElementRef(call, r.document, found);
    });
}

void DomCountChildrenBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        int32_t count = 0;
        std::u16string name;
        // Without a text in parameter 2 no child is counted and the answer is 0 with OK 1. Only
        // direct children are looked at, not deeper descendants.
        if (TextParam(call, 2, name))
            for (xc::DOMNode* c = FirstElementFrom(r.element->getFirstChild()); c != nullptr;
                 c = FirstElementFrom(c->getNextSibling()))
                if (SameName(XmlChars(c->getNodeName()), name))
                    ++count;
        SetLongResult(call, count);
        SetOK(true);
    });
}

void DomCountAttributesBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        const xc::DOMNamedNodeMap* map = r.element->getAttributes();
        // The DOM has attribute maps for elements only and returns null for other nodes, which
        // count as having none.
        SetLongResult(call, map != nullptr ? int32_t(map->getLength()) : 0);
        SetOK(true);
    });
}

void DomAttributeByNameBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        std::u16string name;
        if (!TextParam(call, 2, name))
            return; // a name of another kind: nothing happens
        std::vector<std::u16string> names, values;
        CollectAttributes(r.element, names, values);
        for (size_t i = 0; i < names.size(); ++i)
            if (SameName(names[i], name)) {
                // The value is stored only when parameter 3 is given, but OK becomes 1 either way,
                // so the command can also test whether an attribute exists.
                StoreIfAsked(values[i], call, 3);
                SetOK(true);
                return;
            }
        RaiseXmlCodeError(kXmlErrNoAttributeNamed, XmlToMacRoman(name));
    });
}

void DomAttributeByIndexBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        if (!Present(call, 2) || !IsNumberValue(call.Param(2)))
            return; // not a number: nothing happens
        const double index = GetRealParam(call, 2);
        std::vector<std::u16string> names, values;
        CollectAttributes(r.element, names, values);
        // Written as a negated range so that a value that is not a number is refused too. With
        // three attributes 3 is accepted and 3.5 is not; within the range a fraction is cut off
        // below, so 2.9 picks the second attribute, at position 1.
        if (!(index >= 1 && index <= double(names.size()))) {
            RaiseXmlCodeError(kXmlErrAttributeIndex);
            return;
        }
        const size_t i = size_t(index) - 1;
        StoreIfAsked(names[i], call, 3);
        StoreIfAsked(values[i], call, 4);
        SetOK(true);
    });
}

void DomElementNameBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        if (Present(call, 2))
            StoreNodeName(r.element, call, 2);
        SetOK(true);
    });
}

void DomElementValueBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        // The helper gets the number of the third parameter, not its value; 0 tells it that the
        // parameter was not passed.
        if (Present(call, 2))
            StoreElementText(r.element, Present(call, 3) ? int16_t(3) : int16_t(0), call, 2);
        SetOK(true);
    });
}

// --- Finding and changing ----------------------------------------------------------------

// The path of parameter n, refused (9918) when it is no element path.
bool PathParam(CommandCall& call, int16_t n, std::u16string& path)
{
    path = TextParamOrEmpty(call, n);
    // The rejected path is put into the error text, and a false return means that the error has
    // already been raised.
    if (IsValidElementPath(path))
        return true;
    RaiseXmlCodeError(kXmlErrInvalidName, XmlToMacRoman(path));
    return false;
}

void DomFindElementBody(CommandCall& call)
{
    Guarded(call, true, [&] {
        ResolvedRef r;
        std::u16string path;
        // The path is checked only once the reference has resolved, so a bad reference does not
        // raise a second error about the path.
        if (!ResolveElementRef(call, 1, true, false, r) || !PathParam(call, 2, path)) {
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        // The last argument decides what happens to a missing path: false only searches, true
        // builds it, as in DomCreateElementBody. A search without a match gives OK 0 but raises no
        // error.
        xc::DOMNode* found = r.document->Settings().NodeAtPathFrom(r.element, path, false);
        if (found == nullptr) {
            SetOK(false);
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        StoreIfAsked(TextChildren(found), call, 3);
        StoreAttributesIfAsked(found, 4, call);
        SetOK(true);
        FormatElementRef(call, r.document, found);
    });
}

void DomCreateElementBody(CommandCall& call)
{
    Guarded(call, true, [&] {
        ResolvedRef r;
        std::u16string path;
        if (!ResolveElementRef(call, 1, true, true, r) || !PathParam(call, 2, path)) {
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        xc::DOMNode* made = r.document->Settings().NodeAtPathFrom(r.element, path, true);
        // A path can lead to a node that is not an element, and the static cast below is valid
        // only for elements.
        if (made == nullptr || made->getNodeType() != xc::DOMNode::ELEMENT_NODE) {
            SetOK(false);
            FormatElementRef(call, nullptr, nullptr);
            return;
        }
        // OK is set before the attributes, so that whatever SetAttributesFromPairs makes of it is
        // not overwritten.
        SetOK(true);
        if (call.count > 2)
            SetAttributesFromPairs(call, static_cast<xc::DOMElement*>(made), 3);
        FormatElementRef(call, r.document, made);
    });
}

void DomSetAttributesBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        // A reference can name a node of another type. It must be refused here, because the cast
        // to an element below does not check.
        if (r.element->getNodeType() != xc::DOMNode::ELEMENT_NODE) {
            RaiseXmlCodeError(kXmlErrNoElement);
            return;
        }
        // Set first for the same reason as in DomCreateElementBody: the outcome of the pairs,
        // which start at parameter 2, has the last word.
        SetOK(true);
        SetAttributesFromPairs(call, static_cast<xc::DOMElement*>(r.element), 2);
    });
}

void DomRenameElementBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        const std::u16string name = TextParamOrEmpty(call, 2);
        if (!ValidXmlName(name)) {
            RaiseXmlCodeError(kXmlErrInvalidName, XmlToMacRoman(name));
            return;
        }
        // The null argument is the namespace: the renamed element is given none.
        r.document->Document()->renameNode(r.element, nullptr, name.c_str());
        SetOK(true);
    });
}

void DomSetElementValueBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        xc::DOMNode* target = r.element;
        int16_t valueParam = 2;
        // The number of parameters decides their meaning. With two, the second is the value for
        // the element itself; with three or more, the second is a path from it and the third is
        // the value.
        if (call.count >= 3) {
            std::u16string path;
            if (!PathParam(call, 2, path))
                return;
            VXmlPrefs& view = r.document->Settings();
            target = view.NodeAtPathFrom(r.element, path, false);
            // The element is created only after a search has found nothing, so an existing one is
            // reused and not doubled.
            if (target == nullptr)
                target = view.NodeAtPathFrom(r.element, path, true);
            if (target == nullptr) {
                RaiseXmlCodeError(kXmlErrNoElement);
                return;
            }
            valueParam = 3;
        }
        // An absent value counts as empty, which clears the text of the element.
        const std::u16string value = Present(call, valueParam) ? ValueChars(call.Param(valueParam)) : std::u16string();
        xc::DOMDocument* dom = r.document->Document();
        // The text children go; child elements, comments and CDATA sections stay.
        std::vector<xc::DOMNode*> texts;
        // The nodes are collected first and removed in a second loop, because a removed node has
        // no next sibling and would end the walk early.
        for (xc::DOMNode* c = target->getFirstChild(); c != nullptr; c = c->getNextSibling())
            if (c->getNodeType() == xc::DOMNode::TEXT_NODE)
                texts.push_back(c);
        for (xc::DOMNode* t : texts)
            target->removeChild(t)->release();
        // The new text goes behind the children that stay. An element with "one", a child element
        // and "two", set to "x", ends as the child element followed by "x". An empty value adds no
        // text node.
        if (!value.empty())
            target->appendChild(dom->createTextNode(value.c_str()));
        SetOK(true);
    });
}

void DomRemoveElementBody(CommandCall& call)
{
    Guarded(call, false, [&] {
        ResolvedRef r;
        if (!ResolveElementRef(call, 1, true, false, r))
            return;
        xc::DOMNode* parent = r.element->getParentNode();
        // Its references, and those of everything below it, name nothing from here.
        r.document->RetireSubtree(r.element);
        if (parent != nullptr)
            parent->removeChild(r.element)->release();
        SetOK(true);
    });
}

struct Row {
    int16_t number;
    CommandBody body;
};

// A new command needs a row here; its body is not reached otherwise. Both functions below run over
// the same table, so registering and unregistering stay in step.
const Row kBodies[] = {
    { kCmdDomParseFile, DomParseFileBody },
    { kCmdDomParseVariable, DomParseVariableBody },
    { kCmdDomDocumentInfo, DomDocumentInfoBody },
    { kCmdDomCloseDocument, DomCloseDocumentBody },
    { kCmdDomFirstChild, DomFirstChildBody },
    { kCmdDomNextSibling, DomNextSiblingBody },
    { kCmdDomChildByName, DomChildByNameBody },
    { kCmdDomCountChildren, DomCountChildrenBody },
    { kCmdDomCountAttributes, DomCountAttributesBody },
    { kCmdDomAttributeByName, DomAttributeByNameBody },
    { kCmdDomAttributeByIndex, DomAttributeByIndexBody },
    { kCmdDomElementName, DomElementNameBody },
    { kCmdDomElementValue, DomElementValueBody },
    { kCmdDomParseError, DomParseErrorBody },
    { kCmdDomSetOptions, DomSetOptionsBody },
    { kCmdDomCreateDocument, DomCreateDocumentBody },
    { kCmdDomExportFile, DomExportFileBody },
    { kCmdDomExportVariable, DomExportVariableBody },
    { kCmdDomFindElement, DomFindElementBody },
    { kCmdDomCreateElement, DomCreateElementBody },
    { kCmdDomSetAttributes, DomSetAttributesBody },
    { kCmdDomRenameElement, DomRenameElementBody },
    { kCmdDomSetElementValue, DomSetElementValueBody },
    { kCmdDomRemoveElement, DomRemoveElementBody },
};

} // namespace

void RegisterDomCommands()
{
    for (const Row& row : kBodies)
        RegisterCommandBody(row.number, row.body);
}

void UnregisterDomCommands()
{
    for (const Row& row : kBodies)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
}
