/*
 * Carries values between the language's command parameters and XML nodes, and raises the XML error
 * codes. Towards the language, CollectElementText gathers a node's characters as UTF-16 and
 * StoreTextInParam converts them to the kind of the receiving parameter, while attribute lists go
 * into a pair of text arrays. Towards the document, SetAttributesFromPairs reads parameters as Mac
 * Roman bytes and turns them into UTF-16 last. StoreTextInParam keeps its Mac Roman bytes in one
 * shared buffer, so a pointer into it must not outlive the store it was made for.
 */
#include "net/xml/XmlCommandSupport.h"

#include "app/GlobalInit.h"
#include "framework/core/VScalars.h"
#include "framework/core/VTextForms.h"
#include "framework/text/IndexedStrings.h"
#include "host/NativePath.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/RuntimeErrors.h"
#include "net/xml/XmlText.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace xc = xercesc;

namespace {

std::string Word(int16_t list, int16_t item)
{
    uint8_t s[256] = {};
    GetIndexedString(s, list, item);
    // The first byte of a Pascal string is its length, so the characters start at s + 1.
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

Handle HandleOf(const std::string& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h != nullptr && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Mac Roman, cut to a Pascal string.
PStringBuffer Pascal(std::u16string_view text) { return PString(XmlToMacRoman(text)); }

bool TrueText(std::string text)
{
    // Only ASCII capitals are folded, so "TRUE" and "True" both match; any other text, " true"
    // with its space included, counts as false.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text == "true" || text == "1";
}

// "hh:mm:ss" (any separators): the seconds since midnight.
int32_t TimeOfText(const std::string& text)
{
    int32_t parts[3] = { 0, 0, 0 };
    int part = -1;
    bool inDigits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (!inDigits) {
                // A fourth group of digits ends the scan before anything is written past the
                // array: "12:30:15.250" keeps 12, 30 and 15 and drops the 250.
                if (++part > 2)
                    break;
                inDigits = true;
            }
            parts[part] = parts[part] * 10 + (c - '0');
            if (parts[part] > 1000000)
                parts[part] = 1000000;
        } else {
            inDigits = false;
        }
    }
    // Groups that were not found stay 0: "5:30" gives 5 * 3600 + 30 * 60 = 19800.
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

} // namespace

std::u16string CharsOf(const LanguageValue& v)
{
    if (v.type == kLvText) {
        Handle h = v.TextHandle();
        // The smaller of the value's count and the block's real size is taken, so the read stays
        // inside the block even if the two disagree.
        const int32_t length = h != nullptr && *h != nullptr ? std::min<int32_t>(v.TextCount(), TbHandleGetSize(h)) : 0;
        return length > 0 ? XmlFromMacRoman(*h, size_t(length)) : std::u16string();
    }
    uint8_t s[256] = {};
    if (!GetValueText(v, s))
        return std::u16string();
    return XmlFromMacRoman(s + 1, s[0]);
}

std::string XmlValueText(const LanguageValue& v)
{
    char buffer[32];
    switch (v.type) {
    case kLvInteger: return std::to_string(v.Get<int16_t>(kLvPayload));
    case kLvLong: return std::to_string(v.Get<int32_t>(kLvPayload));
    case kLvLong8: return std::to_string(v.Get<int64_t>(kLvPayload));
    case kLvReal: return RealText(v.Real());
    case kLvBoolean: return v.Boolean() ? "True" : "False";
    case kLvDate:
        return DateToISOText(DateRecord { v.Get<int16_t>(kLvPayload), v.Get<int16_t>(kLvPayload + 2),
                                          v.Get<int16_t>(kLvPayload + 4) });
    case kLvTime: {
        const int32_t t = v.Get<int32_t>(kLvPayload);
        // 3725 seconds become "01:02:05". The hours are not wrapped at 24, so 90000 gives
        // "25:00:00".
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", int(t / 3600), int(t / 60 % 60), int(t % 60));
        return buffer;
    }
    // A Pascal string holds at most 255 bytes, so this branch returns no more than that.
    // SetAttributesFromPairs reads texts and fixed strings through their handles and calls this
    // function for the other kinds only.
    default: {
        uint8_t s[256] = {};
        GetValueText(v, s);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    }
}

int16_t XmlErrorMessage(int16_t code)
{
    // The codes 9915 to 9935 run without a gap and map to items 4 to 24 in the same order: 9918
    // gives 4 + 3 = 7. A code inserted among them shifts the messages of those behind it.
    if (code >= kXmlErrNoSaxDocument && code <= kXmlErrParseWarning)
        return int16_t(4 + (code - kXmlErrNoSaxDocument));
    return code == kXmlErrExportFile ? int16_t(25) : int16_t(0);
}

void RaiseXmlCodeError(int16_t code, const std::string& text)
{
    RaiseXmlError(XmlErrorMessage(code), code, PString(text));
    // Set last, so OK is 0 for the caller whatever raising the error did to it.
    SetOK(false);
}

std::string FormatXmlParseError(const std::string& message, int32_t line, int32_t column)
{
    return message + " : " + Word(kXmlWordsList, 9) + " " + std::to_string(line) + "," + Word(kXmlWordsList, 14) + " " +
           std::to_string(column) + ".";
}

bool XmlSupportAvailable() { return EnsureXmlStarted(); }

bool CheckXmlSupport()
{
    if (XmlSupportAvailable())
        return true;
    RaiseXmlCodeError(kXmlErrNotAvailable);
    return false;
}

namespace {

// The kinds StoreTextInParam gives the text itself (alpha, fixed strings, texts, a
// variable not yet typed, ...), not a conversion of it.
bool TakesText(uint8_t kind)
{
    // These are the kinds with a conversion of their own in StoreTextInParam's switch, and the two
    // lists must agree. A kind converted there but not refused here would receive the raw text
    // when a variable is passed, and its conversion would not be reached.
    switch (kind) {
    case kLvReal:
    case kLvInteger:
    case kLvLong:
    case kLvLong8:
    case kLvBoolean:
    case kLvDate:
    case kLvTime:
    case kLvPicture:
    case kLvBlob: return false;
    default: return true;
    }
}

// The Mac Roman of the value being stored, in one buffer kept from call to call: it only
// grows, and a buffer past 1 MB is given back once its value is stored.
std::string gMacBytes;

const char* MacBytes(std::u16string_view text)
{
    // Mac Roman takes one byte for each UTF-16 unit here, so text.size() bytes are enough. The
    // buffer may be longer than the text and hold the end of an earlier value, so callers pass
    // text.size() as the length and not the buffer's own size.
    if (gMacBytes.size() < text.size())
        gMacBytes.resize(text.size());
    XmlToMacRomanAt(text, gMacBytes.data());
    return gMacBytes.data();
}

void ReleaseLargeMacBytes()
{
    // Swapping with an empty string gives the memory back, which clear() need not do. Pointers
    // from MacBytes are invalid afterwards, so this runs after the store.
    if (gMacBytes.size() > (size_t(1) << 20))
        std::string().swap(gMacBytes);
}

} // namespace

void StoreTextInParam(std::u16string_view text, CommandCall& call, int16_t n)
{
    // A variable is read once for its kind and the store (the SAX reader stores every
    // value it reads through here).
    if (n >= 1 && n <= call.count && call.params != nullptr && call.params[n - 1] != nullptr &&
        IsVariableOperand(call.Param(n))) {
        // False means that TakesText refused the variable's kind or the store was not made;
        // control then goes on to the switch below, which converts by kind.
        const bool stored = SetTextOutParamIfTaken(call, n, MacBytes(text), int32_t(text.size()), TakesText);
        ReleaseLargeMacBytes();
        if (stored)
            return;
    }
    switch (GetOutParamKind(call, n)) {
    case kLvReal:
        SetRealOutParam(call, n, ParseRealText(XmlToUtf8(text)));
        break;
    case kLvInteger:
    case kLvLong:
    case kLvLong8:
        SetLongOutParam(call, n, ParseLongText(XmlToUtf8(text)));
        break;
    case kLvBoolean:
        SetBooleanOutParam(call, n, TrueText(XmlToUtf8(text)));
        break;
    case kLvDate: {
        const DateRecord d = DateFromISOText(XmlToUtf8(text));
        SetDateOutParam(call, n, d.day, d.month, d.year);
        break;
    }
    case kLvTime:
        SetTimeOutParam(call, n, TimeOfText(XmlToUtf8(text)));
        break;
    case kLvPicture:
    case kLvBlob:
        // The bytes are UTF-8 and not Mac Roman, so characters that Mac Roman lacks survive in a
        // BLOB. Without memory for the handle the parameter is left as it was.
        if (Handle h = HandleOf(XmlToUtf8(text)))
            SetBlobParamHandle(call, n, h);
        break;
    default: {
        // Alpha, fixed strings and texts (a text field takes at most 32,000 characters),
        // converted into one buffer kept from call to call.
        SetTextOutParamFromBytes(call, n, MacBytes(text), int32_t(text.size()));
        ReleaseLargeMacBytes();
        break;
    }
    }
}

// Works for attributes as well as elements, since an attribute's value is also held in child
// nodes. A null node counts as success with empty texts. After a library exception the texts keep
// what was gathered so far, and OK is cleared without raising an error code.
bool CollectElementText(const xc::DOMNode* node, std::u16string& text, std::u16string* cdata)
{
    text.clear();
    if (cdata != nullptr)
        cdata->clear();
    if (node == nullptr)
        return true;
    try {
        // Depth first through entity references and entities, in document order.
        std::vector<const xc::DOMNode*> pending;
        // Children are pushed from last to first so that the first is popped first. With the
        // children "a", a reference to an entity holding "b", and "c", the pops are "a", the
        // reference (which pushes "b"), "b" and "c", giving "abc".
        for (const xc::DOMNode* c = node->getLastChild(); c != nullptr; c = c->getPreviousSibling())
            pending.push_back(c);
        while (!pending.empty()) {
            const xc::DOMNode* c = pending.back();
            pending.pop_back();
            switch (c->getNodeType()) {
            case xc::DOMNode::TEXT_NODE:
                text += XmlChars(c->getNodeValue());
                break;
            case xc::DOMNode::CDATA_SECTION_NODE:
                if (cdata != nullptr)
                    *cdata += XmlChars(c->getNodeValue());
                break;
            case xc::DOMNode::ENTITY_REFERENCE_NODE:
            case xc::DOMNode::ENTITY_NODE:
                for (const xc::DOMNode* g = c->getLastChild(); g != nullptr; g = g->getPreviousSibling())
                    pending.push_back(g);
                break;
            // Child elements are not entered, so an element holding "x", a child element with "y",
            // and "z" gives "xz". Comments and processing instructions add nothing either.
            default:
                break;
            }
        }
        return true;
    } catch (...) {
        SetOK(false);
        return false;
    }
}

void StoreNodeName(const xc::DOMNode* node, CommandCall& call, int16_t n)
{
    StoreTextInParam(node != nullptr ? XmlChars(node->getNodeName()) : std::u16string(), call, n);
}

void StoreElementText(const xc::DOMNode* node, int16_t cdataParam, CommandCall& call, int16_t n)
{
    std::u16string text, cdata;
    // Parameters count from 1, so 0 is free to mean that no CDATA text is wanted.
    CollectElementText(node, text, cdataParam != 0 ? &cdata : nullptr);
    StoreTextInParam(text, call, n);
    if (cdataParam != 0)
        StoreTextInParam(cdata, call, cdataParam);
}

void CollectAttributes(const xc::DOMNode* node, std::vector<std::u16string>& names, std::vector<std::u16string>& values)
{
    names.clear();
    values.clear();
    // In the DOM only elements have an attribute map; for other nodes it is null and both lists
    // stay empty.
    const xc::DOMNamedNodeMap* map = node != nullptr ? node->getAttributes() : nullptr;
    if (map == nullptr)
        return;
    for (XMLSize_t i = 0; i < map->getLength(); ++i) {
        const xc::DOMNode* a = map->item(i);
        std::u16string value;
        CollectElementText(a, value);
        // Name and value are added together, so the same index in both lists belongs to one
        // attribute.
        names.push_back(XmlChars(a->getNodeName()));
        values.push_back(std::move(value));
    }
}

void StoreAttributeArrays(int16_t first, const std::vector<std::u16string>& names,
                          const std::vector<std::u16string>& values, CommandCall& call)
{
    // Both arrays must have been passed: with first = 3 the call needs at least 4 parameters.
    if (call.count < first + 1) {
        RaiseXmlCodeError(kXmlErrAttributeWithoutValue);
        return;
    }
    const std::vector<std::u16string>* lists[2] = { &names, &values };
    for (int k = 0; k < 2; ++k) {
        const int16_t n = int16_t(first + k);
        // In compiled code a negative size marks a parameter that is not a text array. The check
        // is made per list, so the names may already be stored when the values array is refused.
        if (RunningCompiledCode() && GetTextArrayParamSize(call, n) < 0) {
            RaiseXmlCodeError(kXmlErrParameterKind);
            return;
        }
        const std::vector<std::u16string>& items = *lists[k];
        ResizeTextArrayParam(call, n, int32_t(items.size()));
        // SetTextArrayElement names no parameter: it fills the array that ResizeTextArrayParam
        // prepared, and StoreArrayParam must finish that one before the next list begins. Elements
        // count from 1, and each text is cut to a Pascal string.
        for (size_t i = 0; i < items.size(); ++i)
            SetTextArrayElement(int32_t(i + 1), Pascal(items[i]));
        StoreArrayParam(call, n);
    }
}

bool SetAttributesFromPairs(CommandCall& call, xc::DOMElement* element, int16_t first)
{
    bool allSet = true;
    for (int16_t n = first; n <= call.count; n += 2) {
        const LanguageValue* name = call.params[n - 1];
        // The step of two skips the value along with its name, so the pairs behind it stay
        // aligned.
        if (name == nullptr || (name->type != kLvText && name->type != kLvFixedString))
            continue;
        // With first = 3 and count = 5, the pair (3, 4) is set and name 5 has no value. Attributes
        // set before this point remain on the element.
        if (n + 1 > call.count) {
            RaiseXmlCodeError(kXmlErrAttributeWithoutValue);
            return false;
        }
        Handle nameBytes = GetTextParamHandle(call, n);
        const std::string nameText = nameBytes != nullptr && *nameBytes != nullptr
                                         ? std::string(*nameBytes, size_t(TbHandleGetSize(nameBytes)))
                                         : std::string();
        // The handle belongs to this function, so its bytes are copied out before it is disposed
        // of.
        if (nameBytes != nullptr)
            TbHandleDispose(nameBytes);
        if (nameText.empty()) {
            RaiseXmlCodeError(kXmlErrEmptyAttributeName);
            allSet = false;
            continue;
        }
        std::string valueText;
        const LanguageValue& value = call.Param(int16_t(n + 1));
        // A text or fixed string whose handle is null takes neither branch, and the attribute gets
        // an empty value.
        if (Handle h = value.type == kLvText || value.type == kLvFixedString ? GetTextParamHandle(call, int16_t(n + 1)) : nullptr) {
            if (*h != nullptr)
                valueText.assign(*h, size_t(TbHandleGetSize(h)));
            TbHandleDispose(h);
        } else if (value.type != kLvText && value.type != kLvFixedString) {
            valueText = XmlValueText(value);
        }
        try {
            const std::u16string a = XmlFromMacRoman(nameText.data(), nameText.size());
            const std::u16string v = XmlFromMacRoman(valueText.data(), valueText.size());
            // The library throws for a name that XML does not allow, such as one with a space;
            // catching it here lets the later pairs still apply. A name given twice keeps its last
            // value.
            element->setAttribute(a.c_str(), v.c_str());
        } catch (...) {
            RaiseXmlCodeError(kXmlErrInvalidName);
            allSet = false;
        }
    }
    return allSet;
}

bool XmlNativePath(const std::string& path, std::string& out, bool* exists)
{
    // Only a text containing "://" passes unchanged. On a failed conversion `out` and `exists` are
    // left untouched.
    if (path.find("://") != std::string::npos) {
        out = path;
    } else {
        NativePathContext context;
        context.base = DefaultFolder();
        std::string native;
        if (ToNativePath(path, native, context) != 0)
            return false;
        out = native;
    }
    // Only a regular file counts as existing; a folder gives false.
    if (exists != nullptr) {
        struct stat st {};
        *exists = stat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    return true;
}

const XMLCh* GetAttrName(const xc::RefVectorOf<xc::XMLAttr>& attributes, XMLSize_t i)
{
    return i < attributes.size() ? attributes.elementAt(i)->getQName() : nullptr;
}

const XMLCh* GetAttrValue(const xc::RefVectorOf<xc::XMLAttr>& attributes, XMLSize_t i)
{
    return i < attributes.size() ? attributes.elementAt(i)->getValue() : nullptr;
}

bool isSupportedEncoding(std::u16string_view encoding)
{
    if (encoding.empty() || xc::XMLPlatformUtils::fgTransService == nullptr)
        return false;
    try {
        // The library reads a null-terminated name, which a string_view does not promise, hence
        // the copy.
        const std::u16string name(encoding);
        xc::XMLTransService::Codes result = xc::XMLTransService::Ok;
        std::unique_ptr<xc::XMLTranscoder> t(
            xc::XMLPlatformUtils::fgTransService->makeNewTranscoderFor(name.c_str(), result, 16));
        // Being able to create the transcoder is the whole test; it is destroyed on return without
        // converting anything.
        return t != nullptr && result == xc::XMLTransService::Ok;
    } catch (...) {
        return false;
    }
}
