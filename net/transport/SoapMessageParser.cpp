/*
 * Reads a SOAP message in one pass by letting the XML reader drive a small state machine.
 * ParseSoapMessage makes the handlers object, configures the reader and runs it; startElement
 * moves the state inward, characters appends text to the slot the state points at, and endElement
 * moves the state back out. currentPart and currentItem name that slot, and partCount grows only
 * when a part's element ends. A message that is malformed or too complex sets errorFlag and adds
 * to message, so a caller must test the flag before using the parts.
 */
#include "net/transport/SoapMessageParser.h"

#include "host/Base64.h"
#include "net/transport/HttpClient.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlText.h"
#include "toolbox/Memory.h"
#include "toolbox/TextEditStyled.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace xc = xercesc;

namespace {

// Where the reader stands in the message. Elements that fit no transition leave the state alone,
// which is how header blocks pass unread. kPart and kPartItem serve elements inside the call;
// kReferenced and kReferencedItem are the same pair for a multi-reference value beside it in the
// Body.
enum State : int16_t {
    kOutside = 0,
    kEnvelope = 1,
    kHeader = 2,
    kBody = 3,
    kFault = 4,
    kFaultCode = 5,
    kFaultCodeValue = 6,
    kFaultString = 7,
    kCall = 8,
    kPart = 9,
    kReferenced = 10,
    kReferencedItem = 11,
    kPartItem = 12,
};

std::string MacText(const XMLCh* s, size_t length)
{
    if (s == nullptr)
        return {};
    return TbUtf16ToMacRoman(std::u16string(s, length));
}

std::string MacText(const XMLCh* s) { return s != nullptr ? MacText(s, std::char_traits<char16_t>::length(s)) : std::string(); }

// Folds A to Z only; accented Mac Roman bytes stay as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

std::string Lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), Lower);
    return s;
}

// Tries each start position, ignoring ASCII case. An empty word is found in any text, since k
// equals n before the first comparison.
bool Contains(const std::string& text, const char* word)
{
    const size_t n = std::strlen(word);
    if (n > text.size())
        return false;
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && Lower(text[i + k]) == Lower(word[k]))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// With equal lengths a match can only start at position 0, so the substring search becomes a
// caseless equality test.
bool SameNoCase(const std::string& a, const char* b) { return a.size() == std::strlen(b) && Contains(a, b); }

// The number between "[" and "]" (at most kSoapMaxItems).
int32_t BracketCount(const std::string& value)
{
    const size_t open = value.find('[');
    if (open == std::string::npos)
        return 0;
    // Characters other than digits are skipped: "string[12]" goes 1, then 12, and "[]" gives 0.
    // Clamping at each digit keeps n at or below 1048576, so n * 10 cannot overflow however many
    // digits arrive.
    int64_t n = 0;
    for (size_t i = open + 1; i < value.size() && value[i] != ']'; ++i)
        if (value[i] >= '0' && value[i] <= '9')
            n = std::min<int64_t>(n * 10 + (value[i] - '0'), kSoapMaxItems);
    return int32_t(n);
}

int32_t Number(const std::string& value)
{
    int64_t n = 0;
    for (char c : value)
        if (c >= '0' && c <= '9')
            n = std::min<int64_t>(n * 10 + (c - '0'), kSoapMaxItems);
    return int32_t(n);
}

bool IsXsiNamespace(const std::string& uri)
{
    return uri == "http://www.w3.org/2001/XMLSchema-instance" || uri == "http://www.w3.org/1999/XMLSchema-instance";
}

std::string XmlEscaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// Matches by substring once the prefix is cut, so the order of the tests decides: "xsd:dateTime"
// holds both "time" and "date" and gives 11 because "time" is tried first, while "xsd:date" gives
// 4. "unsignedInt" and "integer" both give 9. A name that matches nothing, such as "decimal",
// falls to 2 like "string".
uint8_t XsdTypeFromName(const std::string& value, bool array)
{
    const size_t colon = value.find(':');
    const std::string v = colon == std::string::npos ? value : value.substr(colon + 1);
    if (array) {
        if (Contains(v, "boolean"))
            return 22;
        if (Contains(v, "int") || Contains(v, "time"))
            return 16;
        if (Contains(v, "float") || Contains(v, "double"))
            return 14;
        if (Contains(v, "date"))
            return 17;
        if (Contains(v, "string"))
            return 18;
        return 2;
    }
    if (Contains(v, "boolean"))
        return 6;
    if (Contains(v, "int"))
        return 9;
    if (Contains(v, "time"))
        return 11;
    if (Contains(v, "float") || Contains(v, "double"))
        return 1;
    if (Contains(v, "date"))
        return 4;
    if (Contains(v, "string"))
        return 2;
    if (Contains(v, "base64Binary"))
        return 30;
    return 2;
}

// All the slots exist from the start, so indexing parts needs no growth check as long as
// currentPart stays below kSoapMaxParts.
SOAP_Handlers::SOAP_Handlers() : parts(size_t(kSoapMaxParts)) {}

SOAP_Handlers::~SOAP_Handlers()
{
    if (replyFaultText != nullptr)
        TbHandleDispose(replyFaultText);
}

void SOAP_Handlers::SetReplyFault(int16_t kind, Handle text)
{
    if (text == nullptr)
        return;
    // The new copy is made before the old text is disposed of, so if memory runs out the earlier
    // kind and text both stay. The caller keeps its own handle, and an empty text still sets the
    // kind.
    Handle copy = TbHandleNew(TbHandleGetSize(text));
    if (copy == nullptr)
        return;
    if (TbHandleGetSize(text) > 0)
        std::memcpy(*copy, *text, size_t(TbHandleGetSize(text)));
    if (replyFaultText != nullptr)
        TbHandleDispose(replyFaultText);
    replyFaultText = copy;
    replyFaultKind = kind;
}

void SOAP_Handlers::AddMessage(const std::string& text)
{
    message += text;
    message += "\r\n";
}

const std::string& SOAP_Handlers::EnvelopeNamespace() const
{
    static const std::string v11 = kSoap11EnvelopeNamespace, v12 = kSoap12EnvelopeNamespace;
    return version == 0 ? v11 : v12;
}

void SOAP_Handlers::SetArrayFromArrayType(SoapPart& part, const std::string& value)
{
    part.isArray = true;
    part.type = XsdTypeFromName(value, true);
    part.itemCount = BracketCount(value);
}

void SOAP_Handlers::StartPart(const std::string& name, const xc::Attributes& attributes)
{
    // The 101st part sets overflow for the rest of the parse. Surplus parts still move the state,
    // so their end tags balance, but nothing of them is stored.
    if (partCount >= kSoapMaxParts)
        overflow = true;
    state = kPart;
    if (overflow)
        return;
    currentPart = partCount;
    currentItem = 0;
    SoapPart& part = parts[size_t(currentPart)];
    part = SoapPart {};
    part.name = name;
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        const std::string local = MacText(attributes.getLocalName(i));
        const std::string value = MacText(attributes.getValue(i));
        if (version == 1 && SameNoCase(local, "arraySize")) {
            part.isArray = true;
            part.itemCount = Number(value);
        } else if (version == 1 && SameNoCase(local, "itemType")) {
            part.type = XsdTypeFromName(value, true);
        } else if (SameNoCase(local, "arrayType")) {
            SetArrayFromArrayType(part, value);
        } else if (SameNoCase(local, "href")) {
            // An href of "#ref-1" is kept as "ref-1" with the part's name, to be matched against a
            // later id. The empty check matters because substr(1) throws on an empty string.
            if (int32_t(references.size()) < kSoapMaxReferences && !value.empty())
                references.emplace_back(name, value.substr(1));
        } else if (SameNoCase(local, "type") && IsXsiNamespace(MacText(attributes.getURI(i)))) {
            // A type such as "SOAP-ENC:Array" only marks the part as an array; the item type comes
            // from arrayType or itemType and must not be replaced by a single value's code.
            if (Contains(value, "array"))
                part.isArray = true;
            else
                part.type = XsdTypeFromName(value, false);
        }
    }
}

void SOAP_Handlers::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh*,
                                 const xc::Attributes& attributes)
{
    // Paired with Leave at the top of endElement, so the bound applies to open elements. The
    // exception ends the parse and is recorded by the catch in ParseSoapMessage.
    if (!fDepth.Enter()) {
        // Refused where it passes the bound: a message is never worth the parse's time.
        const std::u16string text = XmlFromUtf8(XmlTooDeepMessage());
        if (fLocator != nullptr)
            throw xc::SAXParseException(text.c_str(), *fLocator);
        throw xc::SAXParseException(text.c_str(), nullptr, nullptr, 0, 0);
    }
    const std::string name = Lowered(MacText(localname));
    const std::string ns = MacText(uri);
    switch (state) {
    // The namespace decides the version. A root in any other namespace leaves the state outside,
    // so its Body is passed over and methodName stays empty.
    case kOutside:
        if (name == "envelope" && ns == kSoap11EnvelopeNamespace) {
            state = kEnvelope;
            version = 0;
        } else if (name == "envelope" && ns == kSoap12EnvelopeNamespace) {
            state = kEnvelope;
            version = 1;
        }
        break;
    case kEnvelope:
        if (ns == EnvelopeNamespace()) {
            if (name == "header")
                state = kHeader;
            else if (name == "body")
                state = kBody;
        }
        break;
    case kBody: {
        if (name == "fault" && ns == EnvelopeNamespace()) {
            state = kFault;
            break;
        }
        // A Body child whose id matches a stored reference is an earlier part's value, not a call.
        // If part "list" had href "#ref-1", an element with id "ref-1" makes "list" current again
        // and its children become that part's items. References are collected as parts open, so
        // the value must follow the call. Among parts of the same name the first is taken.
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
            if (!SameNoCase(MacText(attributes.getLocalName(i)), "id"))
                continue;
            const std::string id = MacText(attributes.getValue(i));
            for (const auto& [referrer, refId] : references) {
                if (refId.size() != id.size() || !Contains(refId, id.c_str()))
                    continue;
                int32_t found = -1;
                for (int32_t p = 0; p < partCount; ++p)
                    if (parts[size_t(p)].name == referrer) {
                        found = p;
                        break;
                    }
                if (found < 0)
                    continue;
                currentPart = found;
                currentItem = 0;
                state = kReferenced;
                if (!overflow)
                    for (XMLSize_t k = 0; k < attributes.getLength(); ++k)
                        if (SameNoCase(MacText(attributes.getLocalName(k)), "arrayType"))
                            SetArrayFromArrayType(parts[size_t(found)], MacText(attributes.getValue(k)));
                return;
            }
        }
        state = kCall;
        methodName = name;
        methodNamespace = ns;
        break;
    }
    case kFault:
        if (Contains(name, "code"))
            state = kFaultCode;
        else if (Contains(name, "reason") || Contains(name, "string"))
            state = kFaultString;
        break;
    case kFaultCode:
        if (Contains(name, "value"))
            state = kFaultCodeValue;
        break;
    case kCall: StartPart(name, attributes); break;
    case kPart: state = kPartItem; break;
    case kReferenced: state = kReferencedItem; break;
    // An element inside an item means a struct or an array of arrays. The message is added once,
    // however many such elements follow.
    case kReferencedItem:
    case kPartItem:
        if (!fStructReported) {
            errorFlag = kSoapNotSupported;
            AddMessage(kSoapStructMessage);
            fStructReported = true;
        }
        break;
    default: break;
    }
}

void SOAP_Handlers::characters(const XMLCh* chars, const XMLSize_t length)
{
    if (errorFlag != kSoapNoError)
        return;
    switch (state) {
    // The reader may deliver one text in several calls, so text is appended, not assigned. White
    // space between an array's items also arrives in this state and is dropped by the isArray
    // test.
    case kPart:
        if (!overflow && !parts[size_t(currentPart)].isArray)
            parts[size_t(currentPart)].value += MacText(chars, length);
        break;
    case kReferencedItem:
    case kPartItem: {
        // After overflow currentPart still points at a stored part, so a surplus part's items
        // would land there. Referenced items pass because startElement has chosen their part.
        if (overflow && state == kPartItem)
            break;
        SoapPart& part = parts[size_t(currentPart)];
        if (!part.isArray) {
            errorFlag = kSoapNotSupported;
            AddMessage(kSoapComplexMessage);
            break;
        }
        if (currentItem >= part.itemCount || currentItem >= kSoapMaxItems)
            break;
        // Grows only to the item now receiving text. Empty items bring no text: one before a
        // filled item is padded with an empty string, while those at the end leave items shorter
        // than itemCount.
        if (int32_t(part.items.size()) <= currentItem)
            part.items.resize(size_t(currentItem) + 1);
        part.items[size_t(currentItem)] += MacText(chars, length);
        break;
    }
    case kFaultCode:
    case kFaultCodeValue: {
        // Substrings absorb prefix and suffix: "SOAP-ENV:Client.Login" gives kSoapFaultClient, as
        // does the 1.2 word "Sender". If several words occur, the last matching test decides.
        const std::string t = Lowered(MacText(chars, length));
        if (Contains(t, "versionmismatch"))
            faultKind = kSoapFaultVersionMismatch;
        if (Contains(t, "understand"))
            faultKind = kSoapFaultMustUnderstand;
        if (Contains(t, "client") || Contains(t, "sender"))
            faultKind = kSoapFaultClient;
        if (Contains(t, "server") || Contains(t, "receiver"))
            faultKind = kSoapFaultServer;
        if (Contains(t, "encoding"))
            faultKind = kSoapFaultUnknownEncoding;
        break;
    }
    case kFaultString: faultString += MacText(chars, length); break;
    default: break;
    }
}

void SOAP_Handlers::endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh*)
{
    fDepth.Leave();
    const std::string name = Lowered(MacText(localname));
    const bool inEnvelopeNamespace = MacText(uri) == EnvelopeNamespace();
    // Envelope, Header and Body are checked by name and namespace as well as state, because a
    // header block's end tag also arrives in kHeader and must not close the Header.
    if (state == kEnvelope && name == "envelope" && inEnvelopeNamespace) {
        state = kOutside;
        return;
    }
    if ((state == kHeader && name == "header" && inEnvelopeNamespace) ||
        (state == kBody && name == "body" && inEnvelopeNamespace)) {
        state = kEnvelope;
        return;
    }
    switch (state) {
    case kFault: state = kCall; break;
    case kFaultCode: state = kFault; break;
    case kFaultCodeValue: state = kFaultCode; break;
    case kFaultString: state = kFault; break;
    case kCall: state = kBody; break;
    case kPart:
        state = kCall;
        if (!overflow) {
            // A part counts only once its element has ended. After the 100th, partCount is 100 and
            // currentPart is held at 99, still a valid index.
            ++partCount;
            currentPart = std::min(partCount, kSoapMaxParts - 1);
        }
        currentItem = 0;
        break;
    case kReferenced:
        state = kBody;
        currentPart = 0;
        currentItem = 0;
        break;
    case kReferencedItem:
        state = kReferenced;
        ++currentItem;
        break;
    case kPartItem:
        state = kPart;
        ++currentItem;
        break;
    default: break;
    }
}

void SOAP_Handlers::startDTD(const XMLCh*, const XMLCh*, const XMLCh*)
{
    // A document type could declare entities: the message is refused where it starts.
    static const XMLCh kRefused[] = u"a document type declaration is not allowed";
    if (fLocator != nullptr)
        throw xc::SAXParseException(kRefused, *fLocator);
    throw xc::SAXParseException(kRefused, nullptr, nullptr, 0, 0);
}

void SOAP_Handlers::fatalError(const xc::SAXParseException& exception)
{
    errorFlag = kSoapNotWellFormed;
    char head[96];
    std::snprintf(head, sizeof head, "error at line %ld, column %ld: ", long(exception.getLineNumber()),
                  long(exception.getColumnNumber()));
    std::string text = MacText(exception.getMessage());
    // Cut before escaping, so the cut cannot split an escaped character.
    if (text.size() > 127)
        text.resize(127);
    AddMessage(head + XmlEscaped(text));
}

SOAP_Handlers* ParseSoapMessage(const void* buffer, int32_t length)
{
    SOAP_Handlers* handlers = nullptr;
    try {
        handlers = new SOAP_Handlers;
    } catch (...) {
        return nullptr;
    }
    // A null buffer or negative length is read as an empty message; this also keeps the unsigned
    // cast below from turning a negative length into a huge one.
    if (buffer == nullptr || length < 0)
        length = 0;
    if (uint32_t(length) > TheProxySettings().bodyCap) {
        handlers->errorFlag = kSoapNotWellFormed;
        handlers->AddMessage("error at line 0, column 0: the message is larger than the limit");
        return handlers;
    }
    std::string why;
    if (!HostStartXerces(why))
        return handlers;
    std::unique_ptr<xc::SAX2XMLReader> reader;
    try {
        reader.reset(xc::XMLReaderFactory::createXMLReader());
    } catch (...) {
        return handlers;
    }
    if (!reader)
        return handlers;
    try {
        // Namespace processing must be on, because startElement and endElement decide by URI and
        // local name. The settings after it switch off validation and the loading of anything
        // outside the buffer.
        reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
        reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, true);
        reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xc::XMLUni::fgXercesSchema, false);
        reader->setFeature(xc::XMLUni::fgXercesSchemaFullChecking, false);
        reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        reader->setProperty(xc::XMLUni::fgXercesSecurityManager, &XmlClosedSecurityManager());
        // One object takes the three roles because their callbacks share its state; startDTD is
        // reached only through the lexical one.
        reader->setContentHandler(handlers);
        reader->setErrorHandler(handlers);
        reader->setLexicalHandler(handlers); // refuses a document type
        reader->setEntityResolver(nullptr);
        // The source reads the caller's buffer in place, so it must stay valid until parse
        // returns.
        xc::MemBufInputSource source(static_cast<const XMLByte*>(buffer), XMLSize_t(length), "SoapXmlBuf");
        reader->parse(source);
    } catch (const xc::SAXParseException& e) {
        // Exceptions thrown by startElement and startDTD arrive here with no fatalError call
        // before them. The test avoids a second message when the reader has already reported one.
        if (handlers->errorFlag != kSoapNotWellFormed)
            handlers->fatalError(e);
    } catch (...) {
        if (handlers->errorFlag == kSoapNoError) {
            handlers->errorFlag = kSoapNotWellFormed;
            handlers->AddMessage("error at line 0, column 0: the message could not be read");
        }
    }
    return handlers;
}
