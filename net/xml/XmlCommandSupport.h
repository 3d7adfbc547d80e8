// What the XML command bodies share: their error codes and messages, the XML-support
// check, the transfers between DOM nodes and the command's parameters, the element
// path test, paths of the system's file naming made native, and the attribute and
// encoding helpers over the library's public interface.
//
// Texts cross to the language in Mac Roman (a character it lacks becomes '?').
// Every failure sets OK to 0 and raises the code with its message of the XML list
// (resources: 'STR#' 93, one message per code).
#pragma once

#include <xercesc/util/RefVectorOf.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
class XMLAttr;
XERCES_CPP_NAMESPACE_END

struct CommandCall;

enum : int16_t {
    kXmlErrExportFile = 45,
    kXmlErrNoSaxDocument = 9915,
    kXmlErrNoOpenElement = 9916,
    kXmlErrParameterKind = 9917,
    kXmlErrInvalidName = 9918,
    kXmlErrEncoding = 9919,
    kXmlErrNoSaxEvent = 9920,
    kXmlErrFileNotOpen = 9921,
    kXmlErrAttributeWithoutValue = 9922,
    kXmlErrEmptyAttributeName = 9923,
    kXmlErrSaxException = 9924,
    kXmlErrNoElement = 9925,
    kXmlErrNoDocument = 9926,
    kXmlErrNoDocumentToExport = 9927,
    kXmlErrNoChildNamed = 9928,
    kXmlErrChildIndex = 9929,
    kXmlErrNoAttributeNamed = 9930,
    kXmlErrAttributeIndex = 9931,
    kXmlErrNotAvailable = 9932,
    kXmlErrSaxParse = 9933,
    kXmlErrSaxFatal = 9934,
    kXmlErrParseWarning = 9935,
};

inline constexpr int16_t kXmlMessageList = 93;
inline constexpr int16_t kXmlWordsList = 440;

// The item of list 93 that tells what the code means (0 for a code of no XML error).
int16_t XmlErrorMessage(int16_t code);
// Raises the code with its message and `text` (Mac Roman) in it, and sets OK to 0.
void RaiseXmlCodeError(int16_t code, const std::string& text = std::string());
// The message, " : ", word 9 of list 440, a space, the line, ",", word 14, a space, the
// column and ".".
std::string FormatXmlParseError(const std::string& message, int32_t line, int32_t column);

// Whether the program started the XML library (the start's flag).
bool XmlSupportAvailable();
// The first step of every DOM command: false, with 9932 raised and OK 0, without it.
bool CheckXmlSupport();

// --- Parameters ---------------------------------------------------------------------------
// A value of the language as an attribute or element text takes it (Mac Roman): texts
// as they are, numbers in decimal, booleans "True" / "False", dates and times in the
// forms of the settings files.
std::string XmlValueText(const struct LanguageValue& v);
// The characters of a text value (Mac Roman), empty when it has no text.
std::u16string CharsOf(const struct LanguageValue& v);
// The text into parameter n, converted to the kind of what is passed there: alpha,
// fixed string and text keep it; numbers, booleans, dates and times by their text
// conversion; a picture or BLOB gets its UTF-8 bytes; a text field takes at most
// 32,000 characters.
void StoreTextInParam(std::u16string_view text, CommandCall& call, int16_t n);
// The node's text children in order (entity references walked into); the non-empty
// CDATA sections into `cdata` when asked. False (OK 0) when the library failed.
bool CollectElementText(const xercesc::DOMNode* node, std::u16string& text, std::u16string* cdata = nullptr);
void StoreNodeName(const xercesc::DOMNode* node, CommandCall& call, int16_t n);
// CollectElementText, then the text into n and, when cdataParam is not 0, the CDATA
// text into cdataParam.
void StoreElementText(const xercesc::DOMNode* node, int16_t cdataParam, CommandCall& call, int16_t n);
// One name and one value per attribute, in the attribute map's order.
void CollectAttributes(const xercesc::DOMNode* node, std::vector<std::u16string>& names,
                       std::vector<std::u16string>& values);
// The names into the text array at `first` and the values into the one after it (both
// emptied first); names without a values array: 9922 and OK 0.
void StoreAttributeArrays(int16_t first, const std::vector<std::u16string>& names,
                          const std::vector<std::u16string>& values, CommandCall& call);
// From parameter `first` on, (name, value) pairs set the element's attributes: a name
// of another kind than text or string is skipped, an empty one gives 9923 (the other
// pairs still apply), a name without its value 9922 and stops. True when no pair failed.
bool SetAttributesFromPairs(CommandCall& call, xercesc::DOMElement* element, int16_t first);

// --- Paths --------------------------------------------------------------------------------
// A path with "/" as it is; any other in the system's file naming (a bare name in the
// default folder of the commands) made native. False for a path that cannot be one.
bool XmlNativePath(const std::string& path, std::string& out, bool* exists = nullptr);

// --- Attributes and encodings of the parser ----------------------------------------------
// Name and value of attribute i (from 0) of the parser's attribute vector; null past the
// end.
const XMLCh* GetAttrName(const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, XMLSize_t i);
const XMLCh* GetAttrValue(const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, XMLSize_t i);
// Whether the library has a transcoder for the encoding.
bool isSupportedEncoding(std::u16string_view encoding);
