/*
 * Runs XSLT transformations for three language commands: apply a stylesheet, set a stylesheet
 * parameter and read the last error. An apply takes three BLOBs or three paths, parses the source
 * and the stylesheet with the closed parser, hands them to Xalan and delivers the output only
 * after the whole run succeeded. The handlers given to the libraries report to the XSLTCommands
 * object, which keeps the first problem until the next reset. Each language process has its own
 * such object, swapped through a per-process slot, so parameters set by one command reach that
 * process's later apply.
 */
#include "net/xml/XsltCommands.h"

#include "app/GlobalInit.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "host/SafeFile.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/RuntimeErrors.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlText.h"
#include "toolbox/Memory.h"

#include <xalanc/PlatformSupport/XalanLocator.hpp>
#include <xalanc/XSLT/ProblemListener.hpp>
#include <xalanc/XSLT/XSLTInputSource.hpp>
#include <xalanc/XSLT/XSLTResultTarget.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xalanc/XalanTransformer/XercesDOMWrapperParsedSource.hpp>
#include <xalanc/XercesParserLiaison/XercesDOMSupport.hpp>
#include <xalanc/XercesParserLiaison/XercesParserLiaison.hpp>
#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/dom/DOMLocator.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace xc = xercesc;

// --- The handlers given to the library ------------------------------------------------------

namespace {

std::string Mac(const XMLCh* text) { return XmlToMacRoman(XmlChars(text)); }

} // namespace

// The parser's errors of a run (its warnings are dropped), and the resolver of what a
// stylesheet or a document reads beside itself: local files only.
class SAXXSLTHandlers : public xc::HandlerBase, public xc::XMLEntityResolver {
public:
    // The owner is held by reference and also owns this handler, so it outlives it.
    explicit SAXXSLTHandlers(XSLTCommands& owner) : fOwner(owner) {}

    // The parser asks (with its locator) for an entity or the external subset of a
    // document the library parses itself (an included stylesheet, a document()): never
    // read. The library asks (without one) for what a stylesheet names: an include, an
    // import, a document().
    xc::InputSource* resolveEntity(xc::XMLResourceIdentifier* id) override
    {
        // A null answer leaves the resolution to the library's own default.
        if (id == nullptr)
            return nullptr;
        if (id->getLocator() == nullptr)
            return resolveEntity(id->getPublicId(), id->getSystemId());
        fOwner.ReportXsltProblem(kXsltParserSource,
                                 "An external entity is not read: " + XmlToMacRoman(XmlChars(id->getSystemId())), 0, 0);
        // Empty content takes the entity's place. The last argument says the source does not own
        // the buffer, which is a literal; the parser takes over the returned source.
        return new xc::MemBufInputSource(reinterpret_cast<const XMLByte*>(""), 0, id->getSystemId(), false);
    }

    xc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override
    {
        if (systemId == nullptr)
            return nullptr;
        const std::u16string id = XmlChars(systemId);
        const std::u16string scheme = XmlUrlScheme(id);
        // A relative path, an absolute path and a drive letter all have an empty scheme and go on
        // as local files.
        if (scheme.empty() || scheme == u"file")
            return nullptr; // the library reads the local file
        fOwner.ReportXsltProblem(kXsltParserSource, "Only local files can be read: " + XmlToMacRoman(id), 0, 0);
        // An empty document in its place; the run is failed by the problem recorded.
        static const char kRefused[] = "<?xml version=\"1.0\"?><refused/>";
        // The size leaves out the terminating zero, which would not be legal after the root
        // element.
        return new xc::MemBufInputSource(reinterpret_cast<const XMLByte*>(kRefused), sizeof kRefused - 1, systemId,
                                         false);
    }

private:
    void Report(const xc::SAXParseException& e) { fOwner.ReportXsltProblem(kXsltParserSource, Mac(e.getMessage()), 0, 0); }

    XSLTCommands& fOwner;
};

// The library's own problems: only its errors are kept.
class XSLTProblemListener : public xalanc::ProblemListener {
public:
    explicit XSLTProblemListener(XSLTCommands& owner) : fOwner(owner) {}

    void setPrintWriter(xalanc::PrintWriter*) override {}

    // A missing locator or a line or column that is not positive is recorded as 0, which stands
    // for unknown.
    void problem(eSource source, eClassification classification, const xalanc::XalanDOMString& msg,
                 const xalanc::Locator* locator, const xalanc::XalanNode*) override
    {
        if (classification != eError)
            return;
        const int32_t line = locator != nullptr ? int32_t(locator->getLineNumber()) : 0;
        const int32_t column = locator != nullptr ? int32_t(locator->getColumnNumber()) : 0;
        fOwner.ReportXsltProblem(int32_t(source), Mac(msg.c_str()), line > 0 ? line : 0, column > 0 ? column : 0);
    }

    void problem(eSource source, eClassification classification, const xalanc::XalanDOMString& msg,
                 const xalanc::XalanNode*) override
    {
        if (classification == eError)
            fOwner.ReportXsltProblem(int32_t(source), Mac(msg.c_str()), 0, 0);
    }

    void problem(eSource source, eClassification classification, const xalanc::XalanNode*,
                 const xalanc::ElemTemplateElement*, const xalanc::XalanDOMString& msg, const xalanc::XalanDOMChar*,
                 xalanc::XalanFileLoc lineNo, xalanc::XalanFileLoc charOffset) override
    {
        if (classification != eError)
            return;
        // Xalan marks an unknown position with a special value; it is turned into the 0 used for
        // unknown elsewhere.
        const auto known = [](xalanc::XalanFileLoc v) {
            return v == xalanc::XalanLocator::getUnknownValue() ? int32_t(0) : int32_t(v);
        };
        fOwner.ReportXsltProblem(int32_t(source), Mac(msg.c_str()), known(lineNo), known(charOffset));
    }

private:
    XSLTCommands& fOwner;
};

// --- XSLTCommands -------------------------------------------------------------------------

namespace {
// Raised in the constructor and lowered in the destructor, so it also counts objects whose
// transformer could not be made.
size_t gLiveCount = 0;
} // namespace

size_t LiveXsltCommandsCount() { return gLiveCount; }

XSLTCommands::XSLTCommands()
{
    ++gLiveCount;
    // The libraries start at the first transformer; without them there is none and
    // every operation answers 1.
    if (EnsureXsltStarted() && XmlLibraryReady()) {
        try {
            // The transformer keeps plain pointers to both handlers, so they are members that live
            // as long as it does.
            fTransformer.reset(new xalanc::XalanTransformer);
            fParserHandler.reset(new SAXXSLTHandlers(*this));
            fProblemListener.reset(new XSLTProblemListener(*this));
            fTransformer->setErrorHandler(fParserHandler.get());
            fTransformer->setXMLEntityResolver(fParserHandler.get());
            fTransformer->setProblemListener(fProblemListener.get());
            fTransformer->setWarningStream(nullptr);
        } catch (...) {
            // The object stays usable without a transformer: the operations test for null and
            // answer 1.
            fTransformer.reset();
        }
    }
    // May be null when memory is short; each use of the message tests for that.
    fMessage = TbHandleNew(0);
}

XSLTCommands::~XSLTCommands()
{
    --gLiveCount;
    try {
        // The transformer goes first because it still points to the two handlers released after
        // it. Nothing it throws may leave the destructor.
        fTransformer.reset();
    } catch (...) {
    }
    fParserHandler.reset();
    fProblemListener.reset();
    if (fMessage != nullptr)
        TbHandleDispose(fMessage);
}

// Opens the way for a new problem. The apply and set-parameter commands call it first; the command
// that reads the error does not, so the record survives being read.
void XSLTCommands::ResetXsltProblem()
{
    SetOK(true);
    fRecorded = false;
    fSource = fColumn = fLine = 0;
    if (fMessage != nullptr)
        TbHandleSetSize(fMessage, 0);
}

void XSLTCommands::ReportXsltProblem(int32_t source, const std::string& message, int32_t line, int32_t column)
{
    // The first problem wins. Later ones are often just consequences, and callers can therefore
    // report a general message after a failure without replacing a precise one.
    if (fRecorded)
        return;
    // Marked before the error is raised, so a further report during the raise is ignored.
    fRecorded = true;
    SetOK(false);
    fSource = source;
    if (fMessage != nullptr) {
        TbHandleSetSize(fMessage, int32_t(message.size()));
        // Without room for the text the problem is still recorded and raised, only its message is
        // not copied.
        if (TbMemErrorGet() == 0 && !message.empty())
            std::memcpy(*fMessage, message.data(), message.size());
    }
    fLine = line;
    fColumn = column;
    RaiseXsltError(true, fMessage, line, column);
}

// Both texts are UTF-8. Xalan evaluates the value as an XPath expression, so a literal string
// needs quotes of its own: 'blue' with the quotes is text, while blue without them selects
// elements of that name.
int32_t XSLTCommands::SetStylesheetParam(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr || fTransformer == nullptr)
        return 1;
    try {
        const std::u16string n = XmlFromUtf8(name), v = XmlFromUtf8(value);
        fTransformer->setStylesheetParam(xalanc::XalanDOMString(n.c_str()), xalanc::XalanDOMString(v.c_str()));
        return 0;
    } catch (...) {
        return 1;
    }
}

namespace {

// A null handle, an empty master pointer and a block of size 0 all give an empty string.
std::string BytesOf(Handle h)
{
    const int32_t size = h != nullptr && *h != nullptr ? TbHandleGetSize(h) : 0;
    return size > 0 ? std::string(*h, size_t(size)) : std::string();
}

} // namespace

namespace {

// The closed parser's errors of the source and the stylesheet: problems of the run.
class ParseProblems : public xc::DOMErrorHandler {
public:
    explicit ParseProblems(XSLTCommands& owner) : fOwner(owner) {}
    bool handleError(const xc::DOMError& error) override
    {
        // Returning true lets the parser go on after a warning; returning false for anything
        // graver stops it.
        if (error.getSeverity() == xc::DOMError::DOM_SEVERITY_WARNING)
            return true;
        const xc::DOMLocator* at = error.getLocation();
        // Positions that do not fit a positive int32_t become 0, unknown.
        const auto known = [](XMLFileLoc v) { return v > 0 && v < XMLFileLoc(INT32_MAX) ? int32_t(v) : int32_t(0); };
        fOwner.ReportXsltProblem(kXsltParserSource, Mac(error.getMessage()), at != nullptr ? known(at->getLineNumber()) : 0,
                                 at != nullptr ? known(at->getColumnNumber()) : 0);
        return false;
    }

private:
    XSLTCommands& fOwner;
};

} // namespace

bool XSLTCommands::ParseInput(ClosedDocument& into, xc::InputSource& source)
{
    // Tells whether this parse added a problem. If the parser fails without calling the handler,
    // fRecorded still equals `had` and the general message is reported; if the handler did report,
    // its message stands alone.
    const bool had = fRecorded;
    ParseProblems problems(*this);
    if (into.Parse(source, problems) != nullptr)
        return true;
    // Asked first, since exceeding the depth bound has a message of its own.
    if (into.TooDeep())
        ReportXsltProblem(kXsltParserSource, XmlTooDeepMessage(), 0, 0);
    else if (fRecorded == had)
        ReportXsltProblem(kXsltParserSource, "The document cannot be read", 0, 0);
    return false;
}

// The source, parsed by the closed parser, goes to the processor as a parsed document:
// nothing it names beside itself is read for it. The stylesheet passed the closed parser
// too (so it holds no entity the parser refuses, and neither nests nor expands past the
// bounds); the processor compiles it from the same bytes, which keeps the lines of its
// problems, and any entity its own parser asks for is refused by the resolver.
int32_t XSLTCommands::TransformParsed(ClosedDocument& xml, const std::u16string& xmlUri, const std::string& xslBytes,
                                      const std::u16string& xslUri, std::string& out)
{
    // A problem recorded before this run must not count against it, only one that appears during
    // it.
    const bool had = fRecorded;
    // The wrapper refers to the document, the liaison and the support, so all of them are declared
    // before it and destroyed after it.
    xalanc::XercesParserLiaison liaison;
    xalanc::XercesDOMSupport support(liaison);
    const xalanc::XercesDOMWrapperParsedSource source(xml.Document(), liaison, support,
                                                      xalanc::XalanDOMString(xmlUri.c_str()));
    std::istringstream sheet(xslBytes);
    xalanc::XSLTInputSource stylesheet(&sheet);
    // The system id is the base against which relative includes and imports are resolved; a
    // stylesheet given only as bytes has none.
    if (!xslUri.empty())
        stylesheet.setSystemId(xslUri.c_str());
    // The output goes to memory, so the caller's `out` stays as it was unless the run succeeds.
    std::ostringstream stream;
    const xalanc::XSLTResultTarget target(stream);
    const int code = fTransformer->transform(source, stylesheet, target);
    if (code != 0) {
        // Ignored when a handler has already recorded a more exact problem with its line and
        // column.
        ReportXsltProblem(kXsltParserSource, fTransformer->getLastError(), 0, 0);
        return code;
    }
    if (fRecorded && !had)
        return 1; // an error the library went on after (a refused read): no result
    out = stream.str();
    return 0;
}

bool XSLTCommands::CheckStylesheet(const std::string& bytes)
{
    // The parsed tree is thrown away on return; only the verdict counts, because Xalan compiles
    // the stylesheet from the bytes itself.
    ClosedDocument gate;
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "XSLBob", false);
    return ParseInput(gate, source);
}

namespace {

bool ReadWholeFile(const char* path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    // An empty file inserts nothing, which sets the fail state of `all` and not the bad state of
    // `in`, so it is read as empty bytes and not as a failure. `bytes` is changed only on success.
    all << in.rdbuf();
    if (in.bad())
        return false;
    bytes = all.str();
    return true;
}

} // namespace

// Answers 0 on success, Xalan's own code when the transformation fails, and 1 for the other
// failures. The paths are UTF-8 native paths.
int32_t XSLTCommands::TransformFiles(const char* xmlPath, const char* stylesheetPath, const char* resultPath)
{
    if (xmlPath == nullptr || stylesheetPath == nullptr || resultPath == nullptr || fTransformer == nullptr)
        return 1;
    try {
        // The output is gathered first: a failed run leaves no half-written file, and
        // the file is replaced in one step.
        const std::u16string xmlName = XmlFromUtf8(xmlPath), xslName = XmlFromUtf8(stylesheetPath);
        std::string xslBytes;
        // The stylesheet is read once, so the bytes that are checked are the very bytes that are
        // compiled, even if the file changes meanwhile.
        if (!ReadWholeFile(stylesheetPath, xslBytes)) {
            ReportXsltProblem(kXsltParserSource, "Could not find input file", 0, 0);
            return 1;
        }
        ClosedDocument xml;
        xc::LocalFileInputSource xmlSource(xmlName.c_str());
        if (!ParseInput(xml, xmlSource) || !CheckStylesheet(xslBytes))
            return 1;
        std::string bytes;
        // The path also serves as the source's URI, and the stylesheet's path as the base of its
        // includes.
        if (const int32_t code = TransformParsed(xml, xmlName, xslBytes, xslName, bytes); code != 0)
            return code;
        // Reached only with complete output; any earlier return leaves an existing result file as
        // it was.
        if (ReplaceFileSafely(resultPath, bytes.data(), bytes.size()) != 0) {
            ReportXsltProblem(kXsltParserSource, std::string("The result file cannot be written: ") + resultPath, 0, 0);
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

// The stylesheet comes from the handle when there is one, and from the file otherwise. With both,
// the handle supplies the bytes and the path serves only as the base for includes. `result` is not
// touched before the transformation has succeeded.
int32_t XSLTCommands::TransformStreams(Handle xml, Handle stylesheet, const char* stylesheetPath, Handle result)
{
    if (xml == nullptr || result == nullptr || (stylesheet == nullptr && stylesheetPath == nullptr) ||
        fTransformer == nullptr)
        return 1;
    try {
        // Copies: the blocks may move while the library runs.
        const std::string xmlBytes = BytesOf(xml);
        std::string xslBytes = stylesheet != nullptr ? BytesOf(stylesheet) : std::string();
        const std::u16string xslName = stylesheetPath != nullptr ? XmlFromUtf8(stylesheetPath) : std::u16string();
        if (stylesheet == nullptr && !ReadWholeFile(stylesheetPath, xslBytes)) {
            ReportXsltProblem(kXsltParserSource, "Could not find input file", 0, 0);
            return 1;
        }
        ClosedDocument xmlDocument;
        // The source refers to xmlBytes without copying or owning it, so the string must live
        // through the parse.
        xc::MemBufInputSource xmlSource(reinterpret_cast<const XMLByte*>(xmlBytes.data()), xmlBytes.size(), "XMLBob",
                                        false);
        if (!ParseInput(xmlDocument, xmlSource) || !CheckStylesheet(xslBytes))
            return 1;
        std::string bytes;
        if (const int32_t code = TransformParsed(xmlDocument, std::u16string(), xslBytes, xslName, bytes); code != 0)
            return code;
        TbHandleSetSize(result, int32_t(bytes.size()));
        if (TbMemErrorGet() != 0)
            return 1;
        // The master pointer is read after the resize, because resizing may move the block.
        if (!bytes.empty())
            std::memcpy(*result, bytes.data(), bytes.size());
        return 0;
    } catch (...) {
        return 1;
    }
}

int32_t XSLTCommands::TransformMemory(Handle xml, Handle stylesheet, Handle result)
{
    if (stylesheet == nullptr)
        return 1;
    // No path is passed, so the stylesheet has no system id.
    return TransformStreams(xml, stylesheet, nullptr, result);
}

int32_t XSLTCommands::TransformWithStylesheetPath(Handle xml, const char* stylesheetPath, Handle result)
{
    if (stylesheetPath == nullptr)
        return 1;
    return TransformStreams(xml, nullptr, stylesheetPath, result);
}

int32_t ApplyStylesheetToText(Handle xml, const std::string& stylesheetPath, Handle result)
{
    // An object of its own for this one call keeps the process's parameters and last error out of
    // it; its own record ends with it.
    XSLTCommands x;
    return x.TransformWithStylesheetPath(xml, stylesheetPath.c_str(), result);
}

// --- The process's XSLTCommands --------------------------------------------------------------

namespace {

// The copy kept in a process's entry.
struct SlotCopy {
    // Owned by the process's entry once saved; the slot's free handler deletes it.
    XSLTCommands* commands;
    int16_t owner; // the process whose copy it is
};

// The running process's object; the main fiber's is its own.
struct Live {
    // -1 matches no process, so a fresh Live is nobody's.
    int16_t owner = -1;
    const void* fiber = nullptr;
    XSLTCommands* commands = nullptr;
};
// A process that has not been switched out yet has its object only here; the save handler puts the
// pointer into the entry.
Live gLive;
// The main fiber's object has no slot; UnregisterXsltCommands deletes it.
XSLTCommands* gMainCommands = nullptr;

// Compared together with the process number, so that a number used again by a new process does not
// match the old one's object.
const void* FiberOf(int16_t n)
{
    const ProcessEntry* e = n > 0 ? ProcessEntryOf(n) : nullptr;
    return e != nullptr ? static_cast<const void*>(e->fiber) : nullptr;
}

void InstallSlot()
{
    ProcessGlobalSlot slot;
    slot.name = "XSLT commands";
    slot.size = sizeof(SlotCopy);
    slot.save = [](void* copy) {
        const int16_t n = CurrentProcessNumber();
        if (gLive.owner != n || gLive.fiber != FiberOf(n))
            return; // this process never made one: its copy stays as it was
        const SlotCopy c { gLive.commands, n };
        std::memcpy(copy, &c, sizeof c);
    };
    slot.restore = [](const void* copy) {
        SlotCopy c;
        std::memcpy(&c, copy, sizeof c);
        // A zeroed copy belongs to a process that has made no object. The live record is emptied
        // so that the previous process's pointer does not remain in it.
        if (c.owner <= 0) {
            gLive = Live {};
            return;
        }
        // The owner comes from the copy and not from CurrentProcessNumber, because a restore runs
        // before the process is current.
        gLive.owner = c.owner;
        gLive.fiber = FiberOf(c.owner);
        gLive.commands = c.commands;
    };
    slot.free = [](void* copy) {
        SlotCopy c;
        std::memcpy(&c, copy, sizeof c);
        if (c.commands != nullptr) {
            // The live record may still point to the object about to be deleted; it is emptied
            // first so that no dangling pointer is left.
            if (gLive.commands == c.commands)
                gLive = Live {};
            delete c.commands;
        }
        // A cleared copy has a null pointer, so freeing it again deletes nothing.
        std::memset(copy, 0, sizeof c);
    };
    RegisterProcessGlobalSlot(slot);
}

} // namespace

XSLTCommands* CurrentXsltCommands()
{
    const int16_t n = CurrentProcessNumber();
    // Numbers of 0 and below stand for the main fiber.
    if (n <= 0)
        return gMainCommands;
    return gLive.owner == n && gLive.fiber == FiberOf(n) ? gLive.commands : nullptr;
}

XSLTCommands* MakeCurrentXsltCommands()
{
    // An object whose transformer failed is kept and keeps answering null, so the start of the
    // libraries is not tried again for this process.
    if (XSLTCommands* c = CurrentXsltCommands())
        return c->Transformer() != nullptr ? c : nullptr;
    auto* made = new XSLTCommands;
    // The object is stored before its transformer is tested, so it has an owner even when null is
    // returned.
    const int16_t n = CurrentProcessNumber();
    if (n <= 0) {
        gMainCommands = made;
    } else {
        gLive.owner = n;
        gLive.fiber = FiberOf(n);
        gLive.commands = made;
    }
    return made->Transformer() != nullptr ? made : nullptr;
}

// --- The commands ---------------------------------------------------------------------------

namespace {

// Parameters are numbered from 1, and one left out within the count has a null entry.
bool Present(const CommandCall& call, int16_t n) { return n >= 1 && n <= call.count && call.params[n - 1] != nullptr; }

bool IsPathKind(uint8_t kind) { return kind == kLvAlpha || kind == kLvText || kind == kLvFixedString; }

// A text parameter's characters (Mac Roman), a variable's content when one is
// passed; empty when absent or of another kind.
std::u16string TextChars(CommandCall& call, int16_t n)
{
    if (!Present(call, n) || !IsPathKind(GetOutParamKind(call, n)))
        return std::u16string();
    const LanguageValue* v = &call.Param(n);
    if (IsVariableOperand(*v)) {
        // The content is fetched first; VariableCopy is read only after that has succeeded.
        if (GetVarParamRef(call, n) == nullptr)
            return std::u16string();
        v = &VariableCopy();
    }
    if (v->type == kLvText) {
        Handle h = v->TextHandle();
        // The stored count is capped by the block's real size, so a count that is too large cannot
        // read past the block.
        const int32_t length = h != nullptr && *h != nullptr ? std::min<int32_t>(v->TextCount(), TbHandleGetSize(h)) : 0;
        return length > 0 ? XmlFromMacRoman(*h, size_t(length)) : std::u16string();
    }
    // A length byte followed by at most 255 characters, which is why the copy starts at text + 1.
    uint8_t text[256] = {};
    if (!GetValueText(*v, text))
        return std::u16string();
    return XmlFromMacRoman(text + 1, text[0]);
}

constexpr const char* kExpectingBlobOrText = "The command was expecting blob or str variables";

// The block of a BLOB parameter: a value's own, or a copy of a variable's (in `copy`).
Handle BlobOf(CommandCall& call, int16_t n, LanguageValueRecord& copy)
{
    // Set on every path, so the caller can clear it even when the parameter was a plain value and
    // nothing was copied.
    copy = MakeUndefined();
    const LanguageValue& v = call.Param(n);
    if (!IsVariableOperand(v) && !IsFieldOperand(v))
        return v.type == kLvBlob ? v.DataHandle() : nullptr;
    return GetBlobParamHandle(call, n, copy);
}

void ApplyBlobs(XSLTCommands& x, CommandCall& call)
{
    LanguageValueRecord xmlValue, xslValue;
    Handle xml = BlobOf(call, 1, xmlValue);
    Handle xsl = BlobOf(call, 2, xslValue);
    Handle result = TbHandleNew(0);
    // The input blocks may belong to the two value records, so these are cleared only after the
    // transformation.
    const int32_t code = xml != nullptr && xsl != nullptr && result != nullptr ? x.TransformMemory(xml, xsl, result) : 1;
    ClearValue(xmlValue);
    ClearValue(xslValue);
    if (code == 0) {
        SetBlobParamHandle(call, 3, result); // the variable takes the block
        return;
    }
    // The result keeps what it held.
    if (result != nullptr)
        TbHandleDispose(result);
    // A general message for failures that recorded nothing; it is ignored when the run has already
    // reported its own.
    if (code != 0)
        x.ReportXsltProblem(kXsltParserSource, "The transformation failed", 0, 0);
}

void ApplyPaths(XSLTCommands& x, CommandCall& call)
{
    std::string native[3];
    bool exists[2] = { false, false };
    // Only the two inputs are asked whether they exist, since a result file may be new. A path
    // that is empty or cannot be converted leaves its native[] entry empty, which the tests below
    // read as a failure.
    for (int16_t n = 1; n <= 3; ++n) {
        const std::u16string path = TextChars(call, n);
        if (path.empty() || !XmlNativePath(XmlToUtf8(path), native[n - 1], n <= 2 ? &exists[n - 1] : nullptr))
            native[n - 1].clear();
    }
    if (native[0].empty() || native[1].empty() || !exists[0] || !exists[1]) {
        x.ReportXsltProblem(kXsltParserSource, "Could not find input file", 0, 0);
        return;
    }
    if (native[2].empty()) {
        x.ReportXsltProblem(kXsltParserSource, "The result file cannot be written", 0, 0);
        return;
    }
    x.TransformFiles(native[0].c_str(), native[1].c_str(), native[2].c_str());
}

void XsltApplyBody(CommandCall& call)
{
    if (!CheckXmlSupport())
        return;
    XSLTCommands* x = MakeCurrentXsltCommands();
    if (x == nullptr) {
        RaiseXmlCodeError(kXmlErrNotAvailable);
        return;
    }
    // Done before the parameters are looked at, so a wrong parameter is recorded as this call's
    // problem and not hidden by an older one.
    x->ResetXsltProblem();
    try {
        if (!Present(call, 1) || !Present(call, 2) || !Present(call, 3)) {
            x->ReportXsltProblem(kXsltParserSource, kExpectingBlobOrText, 0, 0);
            return;
        }
        const uint8_t kinds[3] = { GetOutParamKind(call, 1), GetOutParamKind(call, 2), GetOutParamKind(call, 3) };
        // The three must be of one sort: two BLOBs with a path for the result match neither branch
        // and are refused.
        if (kinds[0] == kLvBlob && kinds[1] == kLvBlob && kinds[2] == kLvBlob)
            ApplyBlobs(*x, call);
        else if (IsPathKind(kinds[0]) && IsPathKind(kinds[1]) && IsPathKind(kinds[2]))
            ApplyPaths(*x, call);
        else
            x->ReportXsltProblem(kXsltParserSource, kExpectingBlobOrText, 0, 0);
    } catch (...) {
        x->ReportXsltProblem(kXsltParserSource, "The transformation failed", 0, 0);
    }
}

void XsltSetParameterBody(CommandCall& call)
{
    if (!CheckXmlSupport())
        return;
    XSLTCommands* x = MakeCurrentXsltCommands();
    if (x == nullptr) {
        RaiseXmlCodeError(kXmlErrNotAvailable);
        return;
    }
    // Also clears the error of an earlier apply, so a program has to read that error before it
    // sets a parameter.
    x->ResetXsltProblem();
    // With a parameter left out nothing is set and no problem is recorded.
    if (call.count < 2 || !Present(call, 1) || !Present(call, 2))
        return;
    const std::string name = XmlToUtf8(TextChars(call, 1)), value = XmlToUtf8(TextChars(call, 2));
    // The name and value stay with the process's transformer, the same one its next apply uses.
    if (x->SetStylesheetParam(name.c_str(), value.c_str()) != 0)
        x->ReportXsltProblem(kXsltParserSource, "The stylesheet parameter cannot be set", 0, 0);
}

void XsltGetErrorBody(CommandCall& call)
{
    // Looks the object up without making one, so asking for an error does not start the libraries.
    // A process without an object gets its parameters back unchanged.
    XSLTCommands* x = CurrentXsltCommands();
    if (x == nullptr)
        return;
    if (Present(call, 1)) {
        Handle h = x->ErrorMessage();
        const int32_t size = h != nullptr && *h != nullptr ? TbHandleGetSize(h) : 0;
        // After a run without problems the message is stored as empty text, and the line and
        // column below as "0".
        StoreTextInParam(size > 0 ? XmlFromMacRoman(*h, size_t(size)) : std::u16string(), call, 1);
    }
    if (Present(call, 2))
        StoreTextInParam(XmlFromUtf8(std::to_string(x->ErrorLine())), call, 2);
    if (Present(call, 3))
        StoreTextInParam(XmlFromUtf8(std::to_string(x->ErrorColumn())), call, 3);
}

// Ties a command number to its body; registering and unregistering walk the same table.
struct Row {
    int16_t number;
    CommandBody body;
};

const Row kBodies[] = {
    { kCmdXsltApply, XsltApplyBody },
    { kCmdXsltSetParameter, XsltSetParameterBody },
    { kCmdXsltGetError, XsltGetErrorBody },
};

} // namespace

void RegisterXsltCommands()
{
    for (const Row& row : kBodies)
        RegisterCommandBody(row.number, row.body);
    InstallSlot();
}

void UnregisterXsltCommands()
{
    // A body is removed only while it is still the one registered here; one put in its place by
    // other code stays.
    for (const Row& row : kBodies)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
    // Only the main fiber's object is deleted here; those of the processes go through the slot's
    // free handler.
    delete gMainCommands;
    gMainCommands = nullptr;
}
