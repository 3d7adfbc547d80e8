/*
 * Keeps one client for a language process and takes a SOAP exchange through it: parameters are
 * queued as text, a call writes them into an envelope and posts it, and the answer's parts wait as
 * text until fetched into variables. Credentials and queued parameters serve one call and are
 * cleared as it ends, while the time-out, header reference and version stay set. The mode of the
 * last call also decides how its results are read. Adding a parameter, calling and fetching each
 * reset OK and the error first, so error details must be read before the next of these steps.
 */
#include "net/transport/SoapClient.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "framework/formats/NumberTexts.h"
#include "host/Base64.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "net/transport/HttpClient.h"
#include "net/transport/HttpFormats.h"
#include "net/transport/NetBufferPool.h"
#include "net/transport/NetCallBlock.h"
#include "net/transport/SoapMessageParser.h"
#include "net/transport/XsdText.h"
#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XmlReferenceText.h"
#include "toolbox/Memory.h"

#include <xercesc/dom/DOM.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

namespace {

// The prefix must be given in lower case, because the characters of the text alone are lowered:
// the text HTTPS matches the prefix https, but a prefix with a capital matches nothing. A text
// shorter than the prefix fails before any character is read.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Turns a counted string, whose first byte is its length, into a std::string. Null gives an empty
// string, so callers may pass an absent one unchecked.
std::string PText(ConstStringPtr s) { return s != nullptr ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(); }

// The name is checked as a counted string, which holds 255 bytes at most. The size test in the
// return is needed because a name of 300 bytes would otherwise be judged by its first 255.
bool ValidName(const std::string& name)
{
    uint8_t p[256] = { 0 };
    p[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(p + 1, name.data(), p[0]);
    return name.size() <= 255 && IsValidXmlName(p);
}

// Works on A to Z alone, whatever the locale (A is 65, a is 97). Other bytes stay as they are, so
// names that differ in the case of an accented letter do not match.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool SameNameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// A plain block of the bytes (the chain frees it).
bool AddRawSegment(Net_BufferPool& chain, std::string_view bytes)
{
    if (bytes.empty())
        return true;
    // The chain needs a block that outlives the caller's bytes, which may be a temporary such as
    // the Base64 text handed to Final.
    Ptr block = TbPtrNew(int32_t(bytes.size()));
    if (block == nullptr)
        return false;
    std::memcpy(block, bytes.data(), bytes.size());
    return chain.AddDataSegment(block, int32_t(bytes.size()), kSegmentAsIs, false, nullptr);
}

// Writes the envelope as a run of chain segments: text segments that are converted to UTF-8 at the
// end, with blocks of finished bytes between them. NewText must succeed before the first Raw or
// Escaped, since both append to the current text segment.
struct EnvelopeWriter {
    Net_BufferPool& chain;
    // The segment being appended to; the chain owns it.
    TextBuffer* text = nullptr;
    // The first failure stays here and turns the later writes into no-ops, so BuildEnvelope can
    // write straight through and test once at the end.
    int16_t error = 0;

    bool NewText()
    {
        text = chain.AddTextSegment(true);
        if (text == nullptr)
            error = memFullErr;
        return text != nullptr;
    }
    void Raw(std::string_view s)
    {
        // When the segment reports no error of its own, memFullErr stands in, so a failed append
        // can't leave error at 0.
        if (error == 0 && !s.empty() && TextBufferAppend(text, s.data(), int32_t(s.size())) != noErr)
            error = text->error != 0 ? text->error : int16_t(memFullErr);
    }
    void Escaped(std::string_view s)
    {
        if (error == 0 && !s.empty() && TextBufferAppendEscaped(text, s.data(), int32_t(s.size())) != noErr)
            error = text->error != 0 ? text->error : int16_t(memFullErr);
    }
    // Bytes that are final already (UTF-8 XML, Base64): a segment of their own, then
    // the envelope goes on in a new text segment.
    void Final(std::string_view bytes)
    {
        if (error != 0)
            return;
        if (!AddRawSegment(chain, bytes)) {
            error = memFullErr;
            return;
        }
        // Further text must not go into the earlier segment, which lies before the bytes just
        // added; it would come out in the wrong place.
        NewText();
    }
};

// The clients by process number. The map owns them, so erasing an entry deletes the client, and
// pointers given out by the functions below are good only until then.
std::map<int16_t, std::unique_ptr<SoapClient>>& Clients()
{
    static std::map<int16_t, std::unique_ptr<SoapClient>> clients;
    return clients;
}

// Indexed by fault kind, so the order must follow the kinds the parser reports; entry 0 fills the
// place of no fault.
const char* const kFaultNames[] = { "", "Version Mismatch", "Must Understand", "Client Fault", "Server Fault",
                                    "Unknown Encoding" };

} // namespace

SoapClient& CurrentSoapClient()
{
    // Indexing the map adds an empty entry for a process not seen before, which is then filled.
    std::unique_ptr<SoapClient>& c = Clients()[CurrentProcessNumber()];
    if (!c)
        c = std::make_unique<SoapClient>();
    return *c;
}

SoapClient* ExistingSoapClient()
{
    // Uses find rather than indexing, so that asking leaves no empty entry behind.
    const auto it = Clients().find(CurrentProcessNumber());
    return it != Clients().end() ? it->second.get() : nullptr;
}

void DeleteSoapClient(int16_t process) { Clients().erase(process); }

void StartSoapClient()
{
    StartHttpClient();
    // Ties each client's life to its process. Without this, options and results would stay in the
    // map under that process number.
    RegisterProcessEndSlot("soap client", DeleteSoapClient);
}

// ---------------------------------------------------------------- options and errors

void SoapClient::SetOption(int32_t option, const std::string& value)
{
    // The numbers are read from a counted string, so the value is cut to 255 bytes to fit the
    // length byte. The header reference is taken from the uncut value.
    uint8_t p[256] = { 0 };
    p[0] = uint8_t(std::min<size_t>(value.size(), 255));
    std::memcpy(p + 1, value.data(), p[0]);
    switch (option) {
    case kSoapOptionTimeout: fTimeout = PStringToLong(p); break;
    case kSoapOptionHeader: SetHeaderReference(value); break;
    case kSoapOptionVersion: fVersion = int16_t(PStringToLong(p)); break;
    default: break;
    }
}

// Call clears these on its way out, so they have to be set again before each call that needs them.
void SoapClient::SetAuthentication(ConstStringPtr user, ConstStringPtr password)
{
    fUser = PText(user);
    fPassword = PText(password);
    fHasUser = !fUser.empty();
}

// Leaves the HTTP status, the fault and the results alone: they describe the last call and must
// outlive a GetResult or AddParameter. Call resets them itself.
void SoapClient::StartOperation()
{
    CurrentLanguageProcess().okCode = 1;
    fErrorCode = 0;
    fMessage.clear();
}

// Sets OK and the code before raising. The handle receives the composed message from
// RaiseErrorWithDetail; it is copied into fMessage for GetInfo and then disposed of here.
void SoapClient::SetError(int16_t code, int16_t messageKind, const std::string& detail)
{
    CurrentLanguageProcess().okCode = 0;
    fErrorCode = code;
    std::string d = detail;
    if (d.size() > 255)
        d.resize(254);
    uint8_t p[256] = { 0 };
    p[0] = uint8_t(d.size());
    std::memcpy(p + 1, d.data(), d.size());
    Handle message = TbHandleNew(0);
    RaiseErrorWithDetail(messageKind, code, p, nullptr, message);
    fMessage = message != nullptr && *message != nullptr ? std::string(*message, size_t(TbHandleGetSize(message)))
                                                         : std::string();
    if (message != nullptr)
        TbHandleDispose(message);
}

// ---------------------------------------------------------------- parameters

int16_t SoapClient::AddParameter(ConstStringPtr name, const VariableRef& variable, ConstStringPtr typeName)
{
    LanguageValueRecord value;
    GetVariableRefValue(variable, value);
    const int16_t result = AddParameterValue(name, value, typeName);
    // The fetched value can go now, as the queued parameter holds its text and not the value.
    ReleaseFetchedValue(variable, value);
    return result;
}

int16_t SoapClient::AddParameterValue(ConstStringPtr name, const LanguageValue& value, ConstStringPtr typeName)
{
    StartOperation();
    ResultNode node;
    node.name = PText(name);
    // An empty name is let through; the document modes write no parameter names. A name that is
    // given must be valid XML, since the RPC form uses it as an element name.
    if (!node.name.empty() && !ValidName(node.name)) {
        SetError(kSoapErrClient, kSoapMsgBadName, node.name);
        // With no error method installed, a bad name also drops the parameters queued before it.
        // With one installed they stay, and just the bad one is not added.
        if (!CurrentLanguageProcess().handlerInstalled)
            fParameters.clear();
        return 1;
    }
    if (typeName != nullptr && typeName[0] != 0) {
        node.hasTypeName = true;
        node.typeName = PText(typeName);
    }
    node.type = value.type;
    if (value.type >= kLvTwoDArray && value.type <= kLvBooleanArray) {
        node.isArray = true;
        const int32_t count = std::max(value.ArrayCount(), 0);
        const uint8_t element = ArrayElementType(value.type);
        // Element types outside this list give an empty string for each element, so the item count
        // still equals the array's size.
        const bool written = element == kLvReal || element == kLvInteger || element == kLvLong ||
                             element == kLvDate || element == kLvText || element == kLvAlpha ||
                             element == kLvBoolean;
        // Reserves for 65536 items at most; a larger array grows the vector as it is filled.
        node.items.reserve(size_t(std::min(count, 1 << 16)));
        // Elements are sent from 1 up; element 0 is left out. Element 1 becomes items[0].
        for (int32_t i = 1; i <= count; ++i) {
            if (!written) {
                node.items.emplace_back();
                continue;
            }
            LanguageValueRecord item;
            GetArrayElement(value, i, -1, true, item);
            node.items.push_back(XsdTextOf(item));
            ClearValue(item);
        }
    } else {
        node.hasValue = true;
        node.value = XsdTextOf(value);
    }
    fParameters.push_back(std::move(node));
    return 0;
}

// ---------------------------------------------------------------- the envelope

int16_t SoapClient::BuildEnvelope(const std::string& methodName, const std::string& nameSpace, Net_BufferPool& chain)
{
    EnvelopeWriter w { chain };
    if (!w.NewText())
        return w.error;
    // Version 0 is SOAP 1.1. The two versions use different namespace addresses for the envelope
    // and the encoding, while the schema ones are the same.
    const bool v11 = fVersion == 0;
    w.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SOAP-ENV:Envelope");
    if (v11)
        w.Raw(" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""
              " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
              " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
              " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
              " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    else
        w.Raw(" xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
              " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
              " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
              " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
              " SOAP-ENV:encodingStyle=\"http://www.w3.org/2003/05/soap-encoding\"");
    w.Raw(">\n");
    std::string xml;
    // The Header element is written only for a 16-character reference that can be serialized;
    // otherwise the envelope simply has none. The XML's own declaration is skipped because one may
    // stand only at the very start of a document.
    if (fHeaderReference.size() == 16 && SerializeXmlReference(fHeaderReference, xml)) {
        w.Raw("<SOAP-ENV:Header>\n");
        w.Final(SkipXmlDeclaration(xml));
        w.Raw("</SOAP-ENV:Header>\n");
    }
    w.Raw("<SOAP-ENV:Body>\n");
    if (fMode == kSoapDocument || fMode == kSoapDocumentRaw) {
        for (const ResultNode& p : fParameters) {
            // A 16-character value is first tried as an element reference. If that fails, or the
            // length differs, the value itself is taken as XML and written unescaped, so that its
            // tags survive.
            if (p.value.size() == 16 && SerializeXmlReference(p.value, xml))
                w.Final(SkipXmlDeclaration(xml));
            else
                w.Raw(SkipXmlDeclaration(p.value));
        }
    } else {
        w.Raw("<mns:");
        w.Escaped(methodName);
        w.Raw(" xmlns:mns=\"");
        w.Escaped(nameSpace);
        w.Raw("\">\n");
        for (const ResultNode& p : fParameters) {
            w.Raw("<");
            w.Escaped(p.name);
            const char* known = XsdTypeName(p.type, 1);
            // A type name given by the caller wins over the one derived from the value's type; if
            // neither exists the type is empty.
            const std::string type = p.hasTypeName ? p.typeName : known != nullptr ? known : "";
            if (!p.isArray) {
                if (type.empty()) {
                    // This raises the error but leaves w.error at 0, so the envelope is still
                    // completed and the call goes on. The error code stays set, which makes Call
                    // return 1 at the end.
                    SetError(kSoapErrClient, kSoapMsgNoType, p.name);
                    w.Raw(">");
                } else {
                    w.Raw(" xsi:type=\"xsd:");
                    w.Escaped(type);
                    w.Raw("\">");
                }
                // A BLOB's bytes are Base64 encoded here and added as a finished segment; other
                // values are escaped as text.
                if (p.type == kLvBlob)
                    w.Final(HostEncodeBase64(p.value, 0));
                else
                    w.Escaped(p.value);
            } else {
                const std::string count = std::to_string(p.items.size());
                // For three elements of type int, version 1 writes itemType xsd:int and arraySize
                // 3, and each element is named item. Version 0 writes arrayType xsd:int[3] and
                // names them item0, item1 and item2.
                if (fVersion == 1) {
                    w.Raw(" SOAP-ENC:itemType=\"xsd:");
                    w.Escaped(type);
                    w.Raw("\" SOAP-ENC:arraySize=\"" + count + "\">\n");
                } else {
                    w.Raw(" SOAP-ENC:arrayType=\"xsd:");
                    w.Escaped(type);
                    w.Raw("[" + count + "]\">\n");
                }
                for (size_t i = 0; i < p.items.size(); ++i) {
                    const std::string number = v11 ? std::to_string(i) : std::string();
                    w.Raw("\t<item" + number + ">");
                    w.Escaped(p.items[i]);
                    w.Raw("</item" + number + ">\n");
                }
            }
            w.Raw("</");
            w.Escaped(p.name);
            w.Raw(">\n");
        }
        w.Raw("</mns:");
        w.Escaped(methodName);
        w.Raw(">\n");
    }
    w.Raw("</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>");
    if (w.error != 0)
        return w.error;
    // Conversion comes once, after the last write. The blocks added through Final are marked as
    // is, being UTF-8 or Base64 already.
    return int16_t(chain.ConvertToUtf8());
}

// ---------------------------------------------------------------- the call

int16_t SoapClient::Call(ConstStringPtr url, ConstStringPtr soapAction, ConstStringPtr methodName,
                         ConstStringPtr nameSpace, int16_t mode)
{
    return Call(PText(url), PText(soapAction), PText(methodName), PText(nameSpace), mode);
}

int16_t SoapClient::Call(const std::string& urlText, const std::string& action, const std::string& method,
                         const std::string& nameSpace, int16_t mode)
{
    StartOperation();
    // A mode outside 1 to 3 counts as 0, plain RPC. It is kept for GetResult, which reads results
    // by it.
    fMode = mode >= 1 && mode <= 3 ? mode : 0;
    fHttpStatus = 0;
    fFaultString.clear();
    fHasFaultString = false;
    fFaultKind = 0;
    fResults.clear();
    fHasRawResult = false;
    fRawResult.clear();
    // Every return below goes through this, so credentials and parameters never carry over to the
    // next call, even when this one fails early.
    auto finish = [this](int16_t result) {
        fUser.clear();
        fPassword.clear();
        fHasUser = false;
        fParameters.clear();
        return result;
    };
    if (!ValidName(method)) {
        SetError(kSoapErrClient, kSoapMsgBadName, method);
        return finish(1);
    }
    // SOAP 1.2 carries the action as a parameter of the content type, 1.1 in the SoapAction header
    // added further down.
    const std::string contentType = fVersion == 0 ? std::string("text/xml; charset=utf-8")
                                    : action.empty() ? std::string("application/soap+xml")
                                                     : "application/soap+xml; action=" + action;
    Net_BufferPool chain;
    // The first segment must be in the chain before BuildEnvelope adds the envelope behind it.
    if (chain.AddTextSegment(false) == nullptr)
        return finish(memFullErr);
    HTTP http(urlText.c_str(), false, contentType.c_str(), true, false, true);
    // A user name and password travel in the clear over plain HTTP: they go only to
    // an https address, and a call that would send them elsewhere sends nothing.
    if (fHasUser && !StartsWithNoCase(urlText, "https://")) {
        SetError(kSoapErrConnection, kSoapMsgConnection, http.Host());
        return finish(1);
    }
    int16_t result = BuildEnvelope(method, nameSpace, chain);
    if (result == 0 && fVersion == 0)
        result = http.AddHeader("SoapAction", ("\"" + action + "\"").c_str());
    if (result == 0 && fHasUser)
        result = http.SetBasicAuthorization(fUser.c_str(), fPassword.c_str());
    if (result == 0) {
        http.bodyChain = &chain;
        http.timeout = fTimeout;
        result = http.SendRequest(kHttpPost);
        if (result != 0) {
            SetError(kSoapErrConnection, result == kNetErrNotResolved ? kSoapMsgNotResolved : kSoapMsgConnection,
                     http.Host());
        }
    } else if (fErrorCode == 0) {
        // Covers a failed envelope or header that has raised nothing yet. If an error was raised
        // already, it is kept rather than reported twice.
        SetError(kSoapErrConnection, kSoapMsgConnection, http.Host());
    }
    if (result != 0)
        return finish(result);
    const int16_t status = http.GetStatusCode();
    if (status == 0) {
        // The server closed without a word: the call did not happen.
        SetError(kSoapErrConnection, kSoapMsgConnection, http.Host());
        return finish(1);
    }
    const void* data = nullptr;
    const int32_t length = http.GetResponseBody(&data);
    const std::string body = data != nullptr ? std::string(static_cast<const char*>(data), size_t(length)) : "";
    uint8_t line[256] = { 0 };
    http.GetStatusLine(line);
    char* location = nullptr;
    http.GetHeaderValue("Location", &location);
    // The header value is handed over as an allocated array, so it is copied before being freed;
    // an absent header gives an empty string.
    const std::string where = location != nullptr ? location : "";
    delete[] location;
    fHttpStatus = status;
    HandleAnswer(body, status, PText(line), where);
    // Both are tested because an answer that can't be parsed into an object clears OK without
    // setting a code, while an untyped parameter set its code before the request was sent.
    return finish(fErrorCode != 0 || CurrentLanguageProcess().okCode == 0 ? 1 : 0);
}

// Sorts the answer by HTTP status. 200 and 500 may both carry a SOAP message, so both are parsed;
// 301 to 399 is reported as a redirect with its location, and the rest, 300 and 404 for example,
// with the status line.
void SoapClient::HandleAnswer(const std::string& body, int16_t status, const std::string& statusLine,
                              const std::string& location)
{
    if (status == 200 && body.empty())
        return; // succeeded, with no results
    if (status == 200 || status == 500) {
        std::unique_ptr<SOAP_Handlers> parsed(ParseSoapMessage(body.data(), int32_t(body.size())));
        if (!parsed) {
            CurrentLanguageProcess().okCode = 0;
            return;
        }
        const bool raw = fMode == kSoapRawResult || fMode == kSoapDocumentRaw;
        if (status == 500 || parsed->faultKind != 0) {
            // A 500 that holds no readable SOAP fault is a plain server error, reported with the
            // body as its detail.
            if (parsed->errorFlag != 0 || parsed->faultKind == 0) {
                SetError(kSoapErrStatus, kSoapMsgStatus, body);
                return;
            }
            // In the raw modes the fault's XML is kept too, so GetResult can still deliver it
            // although the call failed.
            if (raw)
                fHasRawResult = ExtractBodyXml(body.data(), int32_t(body.size()), fRawResult);
            fFaultKind = parsed->faultKind;
            fFaultString = parsed->faultString;
            fHasFaultString = true;
            SetError(kSoapErrFault, kSoapMsgFault, parsed->faultString);
            return;
        }
        if (parsed->errorFlag == kSoapNotWellFormed) {
            SetError(kSoapErrParse, kSoapMsgParse, parsed->message);
            return;
        }
        // Must stand between the two error tests: XML that is not well formed can't be extracted,
        // but content the parser does not support can still be returned raw.
        if (raw) {
            fHasRawResult = ExtractBodyXml(body.data(), int32_t(body.size()), fRawResult);
            return;
        }
        if (parsed->errorFlag == kSoapNotSupported) {
            SetError(kSoapErrParse, kSoapMsgParse, parsed->message);
            return;
        }
        // Bounded by kSoapMaxParts as well as by the reported count, so the index stays within the
        // parts kept.
        for (int32_t i = 0; i < std::min(parsed->partCount, kSoapMaxParts); ++i) {
            const SoapPart& part = parsed->parts[size_t(i)];
            ResultNode r;
            r.name = part.name;
            r.type = part.type;
            r.isArray = part.isArray;
            if (part.isArray) {
                r.items = part.items;
            } else {
                r.hasValue = true;
                r.value = part.value;
            }
            fResults.push_back(std::move(r));
        }
        return;
    }
    if (status >= 301 && status <= 399) {
        SetError(kSoapErrStatus, kSoapMsgRedirect, location);
        return;
    }
    SetError(kSoapErrStatus, kSoapMsgStatus, statusLine);
}

bool SoapClient::ExtractBodyXml(const void* body, int32_t length, std::string& xml)
{
    xml.clear();
    VXmlPrefs view;
    if (!view.ParseBuffer(body, length))
        return false;
    xercesc::DOMDocument* doc = view.GetDocument();
    if (doc == nullptr)
        return false;
    // Matches Body in any namespace, so one search serves both SOAP versions. The first in
    // document order is used.
    xercesc::DOMNodeList* bodies = doc->getElementsByTagNameNS(u"*", u"Body");
    if (bodies == nullptr || bodies->getLength() == 0)
        return false;
    xercesc::DOMElement* element = static_cast<xercesc::DOMElement*>(bodies->item(0));
    xercesc::DOMNode* what = element;
    // Elements alone are counted, so white space around a single child does not matter. With two
    // or more children, what remains the Body itself.
    if (element->getChildElementCount() == 1)
        what = element->getFirstElementChild();
    else if (element->getChildElementCount() == 0)
        return false;
    if (!view.Serialize(false, what))
        return false;
    Handle bytes = view.GetSerializedBytes();
    if (bytes == nullptr || *bytes == nullptr)
        return false;
    xml.assign(*bytes, size_t(TbHandleGetSize(bytes)));
    return true;
}

// ---------------------------------------------------------------- results

void SoapClient::AssignResultToVariable(const VariableRef& variable, uint8_t resultType, const std::string& text)
{
    LanguageValueRecord current;
    GetVariableRefValue(variable, current);
    // The variable's present type decides how the text is read, so it is noted before the fetched
    // value is released.
    const uint8_t currentType = current.type;
    const int32_t fixedLength = currentType == kLvFixedString ? current.FixedCapacity() : 255;
    ReleaseFetchedValue(variable, current);
    // A single result can't be put into an array, a picture or a pointer; the variable keeps its
    // value.
    if (IsArrayType(currentType) || currentType == kLvPicture || currentType == kLvCompositePicture ||
        currentType == kLvPointer) {
        SetError(kSoapErrClient, kSoapMsgConvert, variable.name[0] ? PText(variable.name) : std::string());
        return;
    }
    LanguageValueRecord value;
    bool ok;
    // A variable that is not local has its text read straight as its own type. For a local one the
    // text is read as the result's type and then converted: a text result 42 going into a local
    // long is parsed as text first, then becomes the number 42. An undefined local takes the
    // result's type.
    if (variable.scope != kScopeLocal) {
        ok = ParseXsdText(text, currentType, value, fixedLength);
    } else {
        uint8_t own = resultType == 0 ? uint8_t(kLvText) : resultType;
        // A local BLOB receives the characters of a text or untyped result as bytes, instead of
        // going through a conversion.
        if (currentType == kLvBlob && (own == kLvText || resultType == 0))
            own = kLvBlob;
        LanguageValueRecord parsed;
        ok = ParseXsdText(text, own, parsed, fixedLength);
        if (ok && parsed.type != currentType && currentType != kLvUndefined) {
            value.type = currentType;
            ok = ConvertValue(parsed, value, true);
            ClearValue(parsed);
        } else if (ok) {
            value = parsed;
        }
    }
    if (!ok || !SetVariableRefValue(variable, value)) {
        ClearValue(value);
        SetError(kSoapErrClient, kSoapMsgConvert, PText(variable.name));
    }
}

void SoapClient::GetResult(const VariableRef& variable, const char* name, bool discard)
{
    StartOperation();
    const bool raw = fMode == kSoapRawResult || fMode == kSoapDocumentRaw;
    auto drop = [&] {
        if (discard) {
            fFaultString.clear();
            fHasFaultString = false;
            fFaultKind = 0;
            fResults.clear();
        }
    };
    if (fFaultKind != 0 && !raw) {
        // StartOperation has just zeroed the code. It is put back so that GetInfo still reports
        // the fault, without raising the error a second time; the variable is not touched.
        fErrorCode = kSoapErrFault;
        drop();
        return;
    }
    if (raw) {
        // With no raw XML kept, the variable is left as it was and no error is raised.
        if (fHasRawResult)
            AssignResultToVariable(variable, kLvBlob, fRawResult);
        drop();
        return;
    }
    const ResultNode* found = nullptr;
    const std::string wanted = name != nullptr ? name : "";
    for (const ResultNode& r : fResults)
        if (wanted.empty() || SameNameNoCase(r.name, wanted)) {
            found = &r;
            break;
        }
    if (found == nullptr || (!found->isArray && !found->hasValue)) {
        SetError(kSoapErrClient, kSoapMsgNoResult, wanted);
        drop();
        return;
    }
    if (found->isArray) {
        if (variable.scope == kScopeLocal) {
            SetError(kSoapErrClient, kSoapMsgLocalArray, wanted);
            drop();
            return;
        }
        LanguageValueRecord current, work;
        GetVariableRefValue(variable, current);
        const bool wasArray = IsArrayType(current.type);
        // Works on a copy, because the fetched value is released before the array is redeclared.
        if (wasArray && !DuplicateValue(current, work))
            work = MakeUndefined();
        ReleaseFetchedValue(variable, current);
        // An existing array is redeclared without naming a type, and the element type is then read
        // back from it. Otherwise the result's type is used, or a text array if it has none.
        const uint8_t declared = wasArray ? uint8_t(kLvUndefined) : (found->type != 0 ? found->type : uint8_t(kLvTextArray));
        const int32_t count = int32_t(std::min<size_t>(found->items.size(), size_t(kSoapMaxItems)));
        if (!DeclareArray(work, declared, count, true, 0, true)) {
            ClearValue(work);
            SetError(kSoapErrClient, kSoapMsgConvert, wanted);
            drop();
            return;
        }
        const uint8_t element = ArrayElementType(work.type);
        // items[0] goes to element 1. An item that can't be converted stops the loop with an
        // error, but the array is still stored below with the elements set so far.
        for (int32_t i = 0; i < count; ++i) {
            LanguageValueRecord item;
            if (element == kLvUndefined || element == kLvPicture ||
                !ParseXsdText(found->items[size_t(i)], element, item) || !SetArrayElementAt(work, i + 1, -1, item)) {
                ClearValue(item);
                SetError(kSoapErrClient, kSoapMsgConvert, wanted);
                break;
            }
            ClearValue(item);
        }
        if (!SetVariableRefValue(variable, work)) {
            ClearValue(work);
            SetError(kSoapErrClient, kSoapMsgConvert, wanted);
        }
        drop();
        return;
    }
    if (found->type == kLvBlob) {
        std::string bytes;
        // Text that is not valid Base64 gives an empty BLOB rather than an error.
        if (!HostDecodeBase64(found->value, bytes))
            bytes.clear();
        AssignResultToVariable(variable, kLvBlob, bytes);
    } else {
        AssignResultToVariable(variable, found->type, found->value);
    }
    drop();
}

// The caller owns the handle. Kind 0 is the error code, 1 the fault's text or the kept message, 2
// the HTTP status and 3 the name of the fault kind; fault kind 3, for instance, gives Client
// Fault. Another kind, or kind 3 without a fault, gives empty text.
Handle SoapClient::GetInfo(int16_t kind) const
{
    std::string text;
    switch (kind) {
    case 0: text = std::to_string(fErrorCode); break;
    case 1: text = fErrorCode == kSoapErrFault ? fFaultString : fMessage; break;
    case 2: text = std::to_string(fHttpStatus); break;
    case 3:
        if (fErrorCode == kSoapErrFault && fFaultKind >= 1 && fFaultKind <= 5)
            text = kFaultNames[fFaultKind];
        break;
    default: break;
    }
    Handle h = TbHandleNew(int32_t(text.size()));
    if (h != nullptr && !text.empty())
        std::memcpy(*h, text.data(), text.size());
    return h;
}
