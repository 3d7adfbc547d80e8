// The settings store over one XML file (format in the header). Each call reads the
// file afresh, so that several instances of the program see each other's changes;
// each change reads, changes and writes under an exclusive lock on a lock file
// beside it. Xerces is used for parsing, writing and Base64; none of its exceptions
// leaves this file.
#include "host/Settings.h"

#include "host/Base64.h"
#include "host/Folders.h"
#include "host/SafeFile.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xc = xercesc;

namespace host_settings {

// One payload applies to a kind: number for Uint32, bytes for the other two. The unused one must
// be left empty or 0, as SetValue compares both to tell whether a value has changed.
struct Value {
    std::string name;
    SettingKind kind = SettingKind::String;
    std::string bytes; // a string's UTF-8 bytes, or the binary bytes
    uint32_t number = 0;
};

// Values and subkeys keep the order in which they were read or added. Within one key no two values
// and no two subkeys may have names that EqualNoCase takes as the same, because a lookup stops at
// the first match.
struct Key {
    std::string name;
    std::vector<Value> values;
    std::vector<Key> subkeys;
};

} // namespace host_settings

using host_settings::Key;
using host_settings::Value;

// The root stands for the settings element. It has no name and holds subkeys but no values:
// ReadKeyElement refuses a value there and Modify refuses an empty path.
struct SettingsTree {
    Key root;
};

// Tells whether the file at the path is still the one the kept tree was read from, without reading
// it. An inode of 0 means that no file was there.
struct SettingsFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};

    static SettingsFileIdentity Of(const struct stat& st)
    {
        return SettingsFileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool operator==(const SettingsFileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

namespace {

// Name lengths count UTF-8 bytes, not characters: a letter such as é takes two, so 127 of them fit
// in a key name.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxKeyDepth = 512;
constexpr off_t kMaxFileSize = off_t(256) << 20;
using XmlText = std::basic_string<XMLCh>;

// Folds the ASCII letters A to Z alone, whatever the locale. Bytes of other characters must match
// exactly, so É and é are different names.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Valid UTF-8 of characters that XML 1.0 carries unchanged in element content and,
// with `allowWhitespace` false, in attributes (no tab, line feed or carriage return).
bool IsXmlSafe(std::string_view s, bool allowWhitespace)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t extra;
        // The lead byte gives the number of continuation bytes and the first bits of the code
        // point; each continuation byte then adds six bits. For the bytes C3 A9, cp goes from 3 to
        // 3 * 64 + 41 = 233, which is é.
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // The last continuation byte is at i + extra, which must lie inside the text; a character
        // cut off at the end is refused.
        if (extra > 0 && i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The least code point that needs each length, indexed by the number of continuation
        // bytes. It refuses overlong forms: C0 80 decodes to 0, below the 0x80 that a two-byte
        // form must reach.
        static constexpr uint32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        // An XML parser turns a literal carriage return into a line feed and, in an attribute, a
        // tab or line feed into a space. The carriage return is therefore refused in either mode,
        // the other two in attributes.
        if (cp < 0x20) {
            if (!allowWhitespace || (cp != '\t' && cp != '\n'))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// The backslash separates the names in a path, so a name holding one could not be reached. The
// same test serves paths from callers and names from the file.
bool IsValidKeyName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxKeyName && name.find('\\') == std::string_view::npos && IsXmlSafe(name, false);
}

// Unlike a key name, a value name may be empty and may hold backslashes. Calls that concern a
// whole key pass an empty name and rely on that.
bool IsValidValueName(std::string_view name) { return name.size() <= kMaxValueName && IsXmlSafe(name, false); }

// Splits a key path; false when a name in it breaks the rules.
bool SplitKey(std::string_view key, std::vector<std::string_view>& parts)
{
    parts.clear();
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    if (key.empty())
        return true;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string_view::npos)
            end = key.size();
        const std::string_view part = key.substr(start, end - start);
        if (!IsValidKeyName(part))
            return false;
        parts.push_back(part);
        if (parts.size() > kMaxKeyDepth)
            return false;
        start = end + 1;
    }
    return true;
}

bool StartXerces(std::string& why) { return HostStartXerces(why); }

// Xerces must be running before a conversion in either direction, so the readers and the writer
// call StartXerces first.
XmlText ToXml(std::string_view utf8)
{
    xc::TranscodeFromStr text(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(), "UTF-8");
    return XmlText(text.str(), text.length());
}

std::string FromXml(const XMLCh* s)
{
    if (!s)
        return {};
    xc::TranscodeToStr text(s, "UTF-8");
    return std::string(reinterpret_cast<const char*>(text.str()), text.length());
}

// One line keeps the value's text free of the line breaks Base64 adds.
std::string EncodeBase64(std::string_view bytes) { return HostEncodeBase64(bytes, 0); }

bool DecodeBase64(const std::string& text, std::string& bytes) { return HostDecodeBase64(text, bytes); }

bool ParseUint32(const std::string& text, uint32_t& out)
{
    // Ten digits are as many as 4294967295 has, and even 9999999999 fits in 64 bits, so the sum
    // cannot overflow before the range check. 4294967296 passes here and is refused there. Signs
    // and spaces are refused, and out stays untouched.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return false;
    out = uint32_t(value);
    return true;
}

// Keeps the first error of a parse instead of throwing; the callers look at Text() after parse
// returns and treat any text as damage. Warnings are ignored.
class ParseErrors : public xc::ErrorHandler {
public:
    void warning(const xc::SAXParseException&) override {}
    void error(const xc::SAXParseException& e) override { Record(e); }
    void fatalError(const xc::SAXParseException& e) override { Record(e); }
    // Does nothing, so the text of an object is not emptied and each parse needs a new object.
    void resetErrors() override {}
    const std::string& Text() const { return m_text; }

private:
    void Record(const xc::SAXParseException& e)
    {
        if (!m_text.empty())
            return;
        m_text = "line " + std::to_string(e.getLineNumber()) + ", column " + std::to_string(e.getColumnNumber()) + ": " +
                 FromXml(e.getMessage());
    }
    std::string m_text;
};

// Thrown by BoundedDOMParser at the first element nested past its bound.
struct NestedTooDeep {};

// A DOM parser that stops at the first element nested past its bound: a deeper file is
// damaged, and is refused before its parse costs time or its walk runs out of stack.
class BoundedDOMParser : public xc::XercesDOMParser {
public:
    explicit BoundedDOMParser(size_t limit) : m_limit(limit) {}

    // Counts the element before its DOM node is built. With the settings limit of 514, the root is
    // 1, 512 nested keys reach 513 and a value in the last is 514; one element deeper throws. The
    // exception leaves through parse and is caught by the caller.
    void startElement(const xc::XMLElementDecl& decl, const unsigned int urlId, const XMLCh* const prefix,
                      const xc::RefVectorOf<xc::XMLAttr>& attributes, const XMLSize_t count, const bool isEmpty,
                      const bool isRoot) override
    {
        if (++m_depth > m_limit)
            throw NestedTooDeep {};
        // Cleared before the base call, so that afterwards it tells whether that call already ran
        // endElement for an empty element. Without it the depth could be lowered twice or not at
        // all.
        m_ended = false;
        xc::XercesDOMParser::startElement(decl, urlId, prefix, attributes, count, isEmpty, isRoot);
        // An empty element's end comes from inside the start, or not at all.
        if (isEmpty && !m_ended && m_depth > 0)
            --m_depth;
    }
    void endElement(const xc::XMLElementDecl& decl, const unsigned int urlId, const bool isRoot,
                    const XMLCh* const prefix) override
    {
        if (m_depth > 0)
            --m_depth;
        m_ended = true;
        xc::XercesDOMParser::endElement(decl, urlId, isRoot, prefix);
    }

private:
    size_t m_limit;
    size_t m_depth = 0;
    bool m_ended = false;
};

// The settings root, the keys and the values.
constexpr size_t kMaxSettingsElementDepth = kMaxKeyDepth + 2;
// Any other document the store reads for the program.
constexpr size_t kMaxDocumentElementDepth = 1000;

// A parser that never validates, never reads an outside DTD or entity, and expands
// entities only a few levels deep: the documents it reads come from files anyone may
// have written.
void ConfigureClosedParser(xc::XercesDOMParser& parser, xc::SecurityManager& security, ParseErrors& errors)
{
    parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setCreateEntityReferenceNodes(false);
    parser.setDisableDefaultEntityResolution(true);
    security.setEntityExpansionLimit(16);
    // The parser keeps the addresses of security and errors, not copies, so both must live until
    // parse has returned.
    parser.setSecurityManager(&security);
    parser.setErrorHandler(&errors);
}

bool IsBlankText(const XMLCh* s)
{
    for (; s && *s; ++s)
        if (*s != u' ' && *s != u'\t' && *s != u'\n' && *s != u'\r')
            return false;
    return true;
}

// A missing attribute gives the same empty text as an empty one, so callers that must tell them
// apart ask hasAttribute.
std::string Attribute(const xc::DOMElement* element, const char16_t* name)
{
    return FromXml(element->getAttribute(name));
}

// An attribute outside the list makes the caller refuse the file rather than ignore it. The tree
// has no place for such an attribute, so the next Write would lose it.
bool HasOnlyAttributes(const xc::DOMElement* element, std::initializer_list<const char16_t*> allowed)
{
    const xc::DOMNamedNodeMap* attributes = element->getAttributes();
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
        const XMLCh* name = attributes->item(i)->getNodeName();
        bool known = false;
        for (const char16_t* a : allowed)
            if (xc::XMLString::equals(name, a))
                known = true;
        if (!known)
            return false;
    }
    return true;
}

bool ReadValueElement(const xc::DOMElement* element, Value& value, std::string& why)
{
    if (!element->hasAttribute(u"name") || !element->hasAttribute(u"kind") ||
        !HasOnlyAttributes(element, {u"name", u"kind", u"encoding"})) {
        why = "a value without its name or kind";
        return false;
    }
    value.name = Attribute(element, u"name");
    if (!IsValidValueName(value.name)) {
        why = "a value name that is not allowed";
        return false;
    }
    XmlText content;
    // Joins the pieces of text that comments and CDATA sections split: ab, a comment and cd read
    // as abcd. A child element is refused.
    for (const xc::DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
        const auto type = child->getNodeType();
        if (type == xc::DOMNode::TEXT_NODE || type == xc::DOMNode::CDATA_SECTION_NODE) {
            content += child->getNodeValue();
        } else if (type != xc::DOMNode::COMMENT_NODE) {
            why = "the value \"" + value.name + "\" holds more than text";
            return false;
        }
    }
    const std::string text = FromXml(content.c_str());
    const std::string kind = Attribute(element, u"kind");
    // Tells an absent encoding, which means plain text, from an empty one, which is refused as
    // bad.
    const bool hasEncoding = element->hasAttribute(u"encoding");
    const std::string encoding = Attribute(element, u"encoding");
    if (kind == "string") {
        value.kind = SettingKind::String;
        if (hasEncoding) {
            if (encoding != "base64" || !DecodeBase64(text, value.bytes)) {
                why = "the value \"" + value.name + "\" has a bad encoding";
                return false;
            }
        } else {
            value.bytes = text;
        }
        return true;
    }
    if (hasEncoding) {
        why = "the value \"" + value.name + "\" has an encoding its kind does not take";
        return false;
    }
    if (kind == "uint32") {
        value.kind = SettingKind::Uint32;
        if (!ParseUint32(text, value.number)) {
            why = "the value \"" + value.name + "\" is not a 32-bit number";
            return false;
        }
        return true;
    }
    if (kind == "binary") {
        value.kind = SettingKind::Binary;
        if (!DecodeBase64(text, value.bytes)) {
            why = "the value \"" + value.name + "\" is not Base64";
            return false;
        }
        return true;
    }
    why = "the value \"" + value.name + "\" has an unknown kind";
    return false;
}

// Reads one <key> (or the <settings> root) into `key`; false with the reason.
bool ReadKeyElement(const xc::DOMElement* element, Key& key, std::string& why, size_t depth = 0)
{
    // The root has depth 0. A key at depth 513 is the 514th open element, which the parser's bound
    // still lets through, so it is this test that refuses it.
    if (depth > kMaxKeyDepth) {
        why = "keys nested deeper than " + std::to_string(kMaxKeyDepth);
        return false;
    }
    const bool isRoot = element->getParentNode() && element->getParentNode()->getNodeType() == xc::DOMNode::DOCUMENT_NODE;
    for (const xc::DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
        const auto type = child->getNodeType();
        if (type == xc::DOMNode::COMMENT_NODE)
            continue;
        // The indentation that Write asks for comes back as blank text between elements and is
        // skipped. Other text, and even blank CDATA, is refused.
        if (type == xc::DOMNode::TEXT_NODE && IsBlankText(child->getNodeValue()))
            continue;
        if (type != xc::DOMNode::ELEMENT_NODE) {
            why = "text outside a value";
            return false;
        }
        const auto* sub = static_cast<const xc::DOMElement*>(child);
        if (xc::XMLString::equals(sub->getTagName(), u"key")) {
            if (!sub->hasAttribute(u"name") || !HasOnlyAttributes(sub, {u"name"})) {
                why = "a key without its name";
                return false;
            }
            Key subkey;
            subkey.name = Attribute(sub, u"name");
            if (!IsValidKeyName(subkey.name)) {
                why = "a key name that is not allowed";
                return false;
            }
            // FindSubkey stops at the first match, so a second key whose name differs in case
            // alone could not be reached. Such a file is refused, not merged.
            for (const auto& existing : key.subkeys)
                if (EqualNoCase(existing.name, subkey.name)) {
                    why = "the key \"" + subkey.name + "\" appears twice";
                    return false;
                }
            if (!ReadKeyElement(sub, subkey, why, depth + 1))
                return false;
            key.subkeys.push_back(std::move(subkey));
        } else if (xc::XMLString::equals(sub->getTagName(), u"value") && !isRoot) {
            Value value;
            if (!ReadValueElement(sub, value, why))
                return false;
            // The same rule as for keys: Width and width in one key are duplicates. A value and a
            // subkey may share a name.
            for (const auto& existing : key.values)
                if (EqualNoCase(existing.name, value.name)) {
                    why = "the value \"" + value.name + "\" appears twice";
                    return false;
                }
            key.values.push_back(std::move(value));
        } else {
            why = "an element that a settings file does not hold";
            return false;
        }
    }
    return true;
}

// Mirrors ReadKeyElement: appends the key's values, then its subkeys with their own contents, to
// an element that the caller has made. The document owns the created nodes, so nothing is released
// here.
void WriteKeyElement(xc::DOMDocument* doc, xc::DOMElement* element, const Key& key)
{
    for (const auto& value : key.values) {
        xc::DOMElement* v = doc->createElement(u"value");
        v->setAttribute(u"name", ToXml(value.name).c_str());
        std::string text;
        switch (value.kind) {
        case SettingKind::String:
            v->setAttribute(u"kind", u"string");
            // Plain text where XML returns it unchanged, Base64 otherwise. A string holding a
            // carriage return, a zero byte or bytes that are not UTF-8 goes the second way, and
            // the encoding attribute tells the reader.
            if (IsXmlSafe(value.bytes, true)) {
                text = value.bytes;
            } else {
                v->setAttribute(u"encoding", u"base64");
                text = EncodeBase64(value.bytes);
            }
            break;
        case SettingKind::Uint32:
            v->setAttribute(u"kind", u"uint32");
            text = std::to_string(value.number);
            break;
        case SettingKind::Binary:
            v->setAttribute(u"kind", u"binary");
            text = EncodeBase64(value.bytes);
            break;
        }
        // An empty string gets no text node; ReadValueElement then finds no children and gives
        // back an empty string.
        if (!text.empty())
            v->appendChild(doc->createTextNode(ToXml(text).c_str()));
        element->appendChild(v);
    }
    for (const auto& subkey : key.subkeys) {
        xc::DOMElement* k = doc->createElement(u"key");
        k->setAttribute(u"name", ToXml(subkey.name).c_str());
        WriteKeyElement(doc, k, subkey);
        element->appendChild(k);
    }
}

} // namespace

SettingsStore::SettingsStore(std::string filePath) : m_path(std::move(filePath)) {}
// Destroying and moving the owned tree and identity needs their full types, which are defined
// above.
SettingsStore::~SettingsStore() = default;
SettingsStore::SettingsStore(SettingsStore&&) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&&) noexcept = default;

// Empty when there is no settings folder. A store made with that path answers queries and changes
// with IoError once their names have passed the checks.
std::string SettingsStore::UserFilePath()
{
    const std::string folder = HostSettingsFolder();
    return folder.empty() ? std::string() : folder + "/settings.xml";
}

SettingsStatus SettingsStore::Fail(SettingsStatus status, std::string text)
{
    m_error = std::move(text);
    return status;
}

// Gives the kept tree while the file is unchanged, otherwise reads it anew; null with the reason
// in status. The store owns the tree and a later Load may destroy it, so the pointer must not be
// held across calls.
SettingsTree* SettingsStore::Load(SettingsStatus& status)
{
    status = SettingsStatus::Ok;
    struct stat st{};
    if (m_tree && m_identity && stat(m_path.c_str(), &st) == 0 && SettingsFileIdentity::Of(st) == *m_identity)
        return m_tree.get();
    m_tree.reset();
    m_identity.reset();
    auto tree = std::make_unique<SettingsTree>();
    auto identity = std::make_unique<SettingsFileIdentity>();
    status = Read(*tree, *identity);
    if (status != SettingsStatus::Ok)
        return nullptr;
    m_tree = std::move(tree);
    // A missing file is not kept: the next call looks again.
    if (identity->inode != 0)
        m_identity = std::move(identity);
    return m_tree.get();
}

// Reads and checks the whole file. A failure leaves the tree empty, and the identity counts only
// when the result is Ok.
SettingsStatus SettingsStore::Read(SettingsTree& tree, SettingsFileIdentity& identity)
{
    tree = SettingsTree{};
    identity = SettingsFileIdentity{};
    if (m_path.empty())
        return Fail(SettingsStatus::IoError, "there is no folder for the settings (no home folder)");
    const int fd = open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // No file yet is the normal start: the tree stays empty, and a lookup in it answers
        // NotFound.
        if (errno == ENOENT)
            return SettingsStatus::Ok;
        return Fail(SettingsStatus::IoError, "the settings file " + m_path + " cannot be opened: " + std::strerror(errno));
    }
    std::string bytes;
    struct stat st{};
    int err = 0;
    // Asks the open descriptor, not the path, so the identity belongs to the very file that is
    // read, even when another process puts a new one at the path meanwhile.
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        err = EINVAL;
    } else {
        identity = SettingsFileIdentity::Of(st);
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        // A read may return fewer bytes than asked, so it goes on until the size from fstat is
        // reached. An earlier end means that the file has shrunk and is reported as EIO.
        while (done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                err = n < 0 ? errno : EIO;
                break;
            }
            done += size_t(n);
        }
    }
    close(fd);
    if (err != 0)
        return Fail(SettingsStatus::IoError, "the settings file " + m_path + " cannot be read: " + std::strerror(err));

    const std::string damaged = "the settings file " + m_path + " is damaged and was left as it is (";
    std::string why;
    if (!StartXerces(why))
        return Fail(SettingsStatus::IoError, why);
    // An empty file is damage, unlike a missing one. Modify stops when Load fails, so a change
    // does not overwrite a damaged file.
    if (bytes.empty())
        return Fail(SettingsStatus::Damaged, damaged + "it is empty)");
    try {
        BoundedDOMParser parser(kMaxSettingsElementDepth);
        xc::SecurityManager security;
        ParseErrors errors;
        ConfigureClosedParser(parser, security, errors);
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "settings");
        parser.parse(source);
        if (!errors.Text().empty() || parser.getErrorCount() != 0)
            return Fail(SettingsStatus::Damaged, damaged + (errors.Text().empty() ? "not XML" : errors.Text()) + ")");
        const xc::DOMDocument* doc = parser.getDocument();
        // A document type could declare entities. Write produces none, so a file that has one is
        // refused.
        if (!doc || doc->getDoctype())
            return Fail(SettingsStatus::Damaged, damaged + "it holds a document type)");
        const xc::DOMElement* root = doc->getDocumentElement();
        if (!root || !xc::XMLString::equals(root->getTagName(), u"settings") || !HasOnlyAttributes(root, {u"version"}) ||
            Attribute(root, u"version") != "1")
            return Fail(SettingsStatus::Damaged, damaged + "it is not a settings file of version 1)");
        if (!ReadKeyElement(root, tree.root, why)) {
            tree = SettingsTree{};
            return Fail(SettingsStatus::Damaged, damaged + why + ")");
        }
    } catch (const xc::XMLException& e) {
        tree = SettingsTree{};
        return Fail(SettingsStatus::Damaged, damaged + FromXml(e.getMessage()) + ")");
    } catch (const xc::DOMException& e) {
        tree = SettingsTree{};
        return Fail(SettingsStatus::Damaged, damaged + FromXml(e.getMessage()) + ")");
    } catch (const NestedTooDeep&) {
        tree = SettingsTree{};
        return Fail(SettingsStatus::Damaged, damaged + "keys nested deeper than " + std::to_string(kMaxKeyDepth) + ")");
    } catch (...) {
        tree = SettingsTree{};
        return Fail(SettingsStatus::Damaged, damaged + "it cannot be parsed)");
    }
    return SettingsStatus::Ok;
}

// Builds the document and its bytes in memory first. The file is touched in the last step alone,
// so a failure while making the XML leaves the old file as it was.
SettingsStatus SettingsStore::Write(const SettingsTree& tree)
{
    std::string why;
    if (!StartXerces(why))
        return Fail(SettingsStatus::IoError, why);
    std::string bytes;
    try {
        xc::DOMImplementation* impl = xc::DOMImplementationRegistry::getDOMImplementation(u"LS");
        if (!impl)
            return Fail(SettingsStatus::IoError, "the XML library cannot write documents");
        // Xerces objects of these kinds are given back with release(), not delete, hence the
        // custom deleters. The document is declared first and so outlives the serializer and the
        // output.
        std::unique_ptr<xc::DOMDocument, void (*)(xc::DOMDocument*)> doc(
            impl->createDocument(nullptr, u"settings", nullptr), [](xc::DOMDocument* d) { d->release(); });
        xc::DOMElement* root = doc->getDocumentElement();
        root->setAttribute(u"version", u"1");
        WriteKeyElement(doc.get(), root, tree.root);

        std::unique_ptr<xc::DOMLSSerializer, void (*)(xc::DOMLSSerializer*)> serializer(
            impl->createLSSerializer(), [](xc::DOMLSSerializer* s) { s->release(); });
        if (serializer->getDomConfig()->canSetParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true))
            serializer->getDomConfig()->setParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
        std::unique_ptr<xc::DOMLSOutput, void (*)(xc::DOMLSOutput*)> output(
            impl->createLSOutput(), [](xc::DOMLSOutput* o) { o->release(); });
        xc::MemBufFormatTarget target;
        output->setByteStream(&target);
        output->setEncoding(u"UTF-8");
        if (!serializer->write(doc.get(), output.get()))
            return Fail(SettingsStatus::IoError, "the settings could not be written as XML");
        bytes.assign(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
    } catch (const xc::XMLException& e) {
        return Fail(SettingsStatus::IoError, "the settings could not be written as XML: " + FromXml(e.getMessage()));
    } catch (const xc::DOMException& e) {
        return Fail(SettingsStatus::IoError, "the settings could not be written as XML: " + FromXml(e.getMessage()));
    } catch (...) {
        return Fail(SettingsStatus::IoError, "the settings could not be written as XML");
    }
    if (int err = ReplaceFileSafely(m_path, bytes.data(), bytes.size(), 0600); err != 0)
        return Fail(SettingsStatus::IoError, "the settings file " + m_path + " cannot be written: " + std::strerror(err));
    return SettingsStatus::Ok;
}

namespace {

template <typename K>
K* FindSubkey(K& key, std::string_view name)
{
    for (auto& sub : key.subkeys)
        if (EqualNoCase(sub.name, name))
            return &sub;
    return nullptr;
}

// The decltype is not evaluated, so values[0] is not accessed even when the list is empty. It
// yields a pointer to Value that is const when K is.
template <typename K>
auto FindValue(K& key, std::string_view name) -> decltype(&key.values[0])
{
    for (auto& value : key.values)
        if (EqualNoCase(value.name, name))
            return &value;
    return nullptr;
}

// Holds an exclusive lock on the file beside the settings file while it lives.
class StoreLock {
public:
    // The lock file is created when missing and not removed afterwards, so the stores for one path
    // meet at the same file. A flock lock belongs to the open that took it, so two stores in one
    // process also exclude each other.
    explicit StoreLock(const std::string& path)
    {
        m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        // Waits without a time limit until the holder lets go; a signal merely restarts the wait.
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                break;
            }
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace

// The path of each query: check the names, load the tree, walk to the key and hand it to look,
// whose status is the result. No lock is taken. An empty key is allowed here and means the root.
template <typename Look>
SettingsStatus SettingsStore::Inspect(std::string_view key, std::string_view name, Look look)
{
    m_error.clear();
    std::vector<std::string_view> parts;
    if (!SplitKey(key, parts) || !IsValidValueName(name))
        return Fail(SettingsStatus::BadName, "the key or value name is not allowed");
    SettingsStatus status;
    const SettingsTree* tree = Load(status);
    if (!tree)
        return status;
    const Key* node = &tree->root;
    for (std::string_view part : parts) {
        node = FindSubkey(*node, part);
        if (!node)
            return Fail(SettingsStatus::NotFound, "the key " + std::string(key) + " does not exist");
    }
    return look(*node);
}

// The path of each change, in an order that matters: check the names, make the folder, take the
// lock, load, change the tree, write. Loading under the lock keeps a change that another process
// has just written from being lost.
template <typename Change>
SettingsStatus SettingsStore::Modify(std::string_view key, std::string_view name, Change change)
{
    m_error.clear();
    std::vector<std::string_view> parts;
    // An empty path is refused: the root takes no values, and DeleteKey needs at least one part.
    if (!SplitKey(key, parts) || parts.empty() || !IsValidValueName(name))
        return Fail(SettingsStatus::BadName, "the key or value name is not allowed");
    if (m_path.empty())
        return Fail(SettingsStatus::IoError, "there is no folder for the settings (no home folder)");
    const size_t slash = m_path.rfind('/');
    // A path without a folder, or directly under /, has none to make. The folder must exist before
    // StoreLock creates its file in it.
    if (slash != std::string::npos && slash > 0) {
        if (int err = HostMakeFolders(m_path.substr(0, slash), 0700); err != 0)
            return Fail(SettingsStatus::IoError, "the settings folder cannot be made: " + std::string(std::strerror(err)));
    }
    StoreLock lock(m_path);
    if (lock.Error() != 0)
        return Fail(SettingsStatus::IoError, "the settings file cannot be locked: " + std::string(std::strerror(lock.Error())));
    // Under the lock the kept tree is current, or the file is read again.
    SettingsStatus status;
    SettingsTree* tree = Load(status);
    if (!tree)
        return status;
    bool changed = false;
    status = change(tree->root, parts, changed);
    if (status == SettingsStatus::Ok && changed)
        status = Write(*tree);
    if (status != SettingsStatus::Ok || !changed) {
        // A change that failed may have touched the kept tree.
        if (status != SettingsStatus::Ok) {
            // Makes the next call read the file again. This also covers a failed Write, after
            // which the tree holds a change that the file may lack.
            m_tree.reset();
            m_identity.reset();
        }
        return status;
    }
    // The file just written, still under the lock, is the kept tree.
    struct stat st{};
    // Taking the identity of the new file spares the next call a parse of what was just written.
    // If stat fails, the tree is dropped as well.
    m_identity.reset();
    if (stat(m_path.c_str(), &st) == 0)
        m_identity = std::make_unique<SettingsFileIdentity>(SettingsFileIdentity::Of(st));
    else
        m_tree.reset();
    return SettingsStatus::Ok;
}

namespace {

// The key at `parts`, made with its parents when `create`; null when missing.
Key* Walk(Key& root, const std::vector<std::string_view>& parts, bool create, bool& changed)
{
    Key* node = &root;
    for (std::string_view part : parts) {
        Key* next = FindSubkey(*node, part);
        if (!next) {
            if (!create)
                return nullptr;
            // Adding here may move the siblings in this list but not node itself, which lives in
            // its parent's list. The new key takes the caller's spelling; a key that was found
            // keeps its own.
            node->subkeys.push_back(Key{std::string(part), {}, {}});
            next = &node->subkeys.back();
            changed = true;
        }
        node = next;
    }
    return node;
}

} // namespace

SettingsStatus SettingsStore::GetKind(std::string_view key, std::string_view name, SettingKind& out)
{
    return Inspect(key, name, [&](const Key& node) {
        const Value* value = FindValue(node, name);
        if (!value)
            return Fail(SettingsStatus::NotFound, "the value \"" + std::string(name) + "\" does not exist");
        out = value->kind;
        return SettingsStatus::Ok;
    });
}

// There is no conversion between kinds: a number asked for as a text is WrongKind, while a missing
// name is NotFound. In both cases out stays as it was.
SettingsStatus SettingsStore::GetString(std::string_view key, std::string_view name, std::string& out)
{
    return Inspect(key, name, [&](const Key& node) {
        const Value* value = FindValue(node, name);
        if (!value)
            return Fail(SettingsStatus::NotFound, "the value \"" + std::string(name) + "\" does not exist");
        if (value->kind != SettingKind::String)
            return Fail(SettingsStatus::WrongKind, "the value \"" + std::string(name) + "\" is not a text");
        out = value->bytes;
        return SettingsStatus::Ok;
    });
}

SettingsStatus SettingsStore::GetUint32(std::string_view key, std::string_view name, uint32_t& out)
{
    return Inspect(key, name, [&](const Key& node) {
        const Value* value = FindValue(node, name);
        if (!value)
            return Fail(SettingsStatus::NotFound, "the value \"" + std::string(name) + "\" does not exist");
        if (value->kind != SettingKind::Uint32)
            return Fail(SettingsStatus::WrongKind, "the value \"" + std::string(name) + "\" is not a 32-bit number");
        out = value->number;
        return SettingsStatus::Ok;
    });
}

SettingsStatus SettingsStore::GetBinary(std::string_view key, std::string_view name, std::vector<uint8_t>& out)
{
    return Inspect(key, name, [&](const Key& node) {
        const Value* value = FindValue(node, name);
        if (!value)
            return Fail(SettingsStatus::NotFound, "the value \"" + std::string(name) + "\" does not exist");
        if (value->kind != SettingKind::Binary)
            return Fail(SettingsStatus::WrongKind, "the value \"" + std::string(name) + "\" is not binary");
        out.assign(value->bytes.begin(), value->bytes.end());
        return SettingsStatus::Ok;
    });
}

namespace {

// Makes the change function that the three setters pass to Modify. The fill function sets kind,
// bytes and number together, on a new value or on a copy of the old one. Missing keys on the path
// are made first.
template <typename Fill>
auto SetValue(std::string_view name, Fill fill)
{
    return [name, fill](Key& root, const std::vector<std::string_view>& parts, bool& changed) {
        Key* node = Walk(root, parts, true, changed);
        Value* value = FindValue(*node, name);
        if (!value) {
            node->values.push_back(Value{std::string(name), SettingKind::String, {}, 0});
            fill(node->values.back());
            changed = true;
            return SettingsStatus::Ok;
        }
        // Comparing a copy with the old value shows whether anything differs; setting what is
        // already there leaves changed false, and the file is not written. An existing value keeps
        // the spelling of its name: setting Width finds and updates width.
        Value updated = *value;
        fill(updated);
        if (updated.kind != value->kind || updated.bytes != value->bytes || updated.number != value->number) {
            *value = std::move(updated);
            changed = true;
        }
        return SettingsStatus::Ok;
    };
}

} // namespace

// Accepts any bytes; WriteKeyElement picks Base64 when XML cannot carry them. An existing value of
// another kind becomes a string.
SettingsStatus SettingsStore::SetString(std::string_view key, std::string_view name, std::string_view text)
{
    return Modify(key, name, SetValue(name, [text](Value& v) {
                      v.kind = SettingKind::String;
                      v.bytes.assign(text);
                      v.number = 0;
                  }));
}

SettingsStatus SettingsStore::SetUint32(std::string_view key, std::string_view name, uint32_t number)
{
    return Modify(key, name, SetValue(name, [number](Value& v) {
                      v.kind = SettingKind::Uint32;
                      v.bytes.clear();
                      v.number = number;
                  }));
}

SettingsStatus SettingsStore::SetBinary(std::string_view key, std::string_view name, const void* data, size_t size)
{
    std::string bytes(static_cast<const char*>(data), size);
    return Modify(key, name, SetValue(name, [bytes](Value& v) {
                      v.kind = SettingKind::Binary;
                      v.bytes = bytes;
                      v.number = 0;
                  }));
}

// Creates missing parents too. A key that exists already is Ok and causes no write.
SettingsStatus SettingsStore::CreateKey(std::string_view key)
{
    return Modify(key, {}, [](Key& root, const std::vector<std::string_view>& parts, bool& changed) {
        Walk(root, parts, true, changed);
        return SettingsStatus::Ok;
    });
}

SettingsStatus SettingsStore::DeleteValue(std::string_view key, std::string_view name)
{
    return Modify(key, name, [&](Key& root, const std::vector<std::string_view>& parts, bool& changed) {
        // With create false, a failed deletion does not leave new keys behind.
        Key* node = Walk(root, parts, false, changed);
        if (!node)
            return Fail(SettingsStatus::NotFound, "the key " + std::string(key) + " does not exist");
        for (auto it = node->values.begin(); it != node->values.end(); ++it) {
            if (EqualNoCase(it->name, name)) {
                node->values.erase(it);
                changed = true;
                return SettingsStatus::Ok;
            }
        }
        return Fail(SettingsStatus::NotFound, "the value \"" + std::string(name) + "\" does not exist");
    });
}

SettingsStatus SettingsStore::DeleteKey(std::string_view key)
{
    return Modify(key, {}, [&](Key& root, const std::vector<std::string_view>& parts, bool& changed) {
        // There is at least one part, because Modify refuses an empty path. For a single name the
        // parent path is empty and Walk returns the root. Erasing the key from its parent's list
        // also destroys its whole subtree.
        std::vector<std::string_view> parentParts(parts.begin(), parts.end() - 1);
        Key* parent = Walk(root, parentParts, false, changed);
        if (parent) {
            for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
                if (EqualNoCase(it->name, parts.back())) {
                    parent->subkeys.erase(it);
                    changed = true;
                    return SettingsStatus::Ok;
                }
            }
        }
        return Fail(SettingsStatus::NotFound, "the key " + std::string(key) + " does not exist");
    });
}

// The list is emptied first, so it stays empty after a failure. An empty key means the root, which
// gives an empty list, as it has no values.
SettingsStatus SettingsStore::ListValues(std::string_view key, std::vector<std::string>& names)
{
    names.clear();
    return Inspect(key, {}, [&](const Key& node) {
        for (const auto& value : node.values)
            names.push_back(value.name);
        return SettingsStatus::Ok;
    });
}

// An empty key lists the top-level keys. With no settings file yet that is Ok with an empty list,
// while a named key is NotFound.
SettingsStatus SettingsStore::ListSubkeys(std::string_view key, std::vector<std::string>& names)
{
    names.clear();
    return Inspect(key, {}, [&](const Key& node) {
        for (const auto& sub : node.subkeys)
            names.push_back(sub.name);
        return SettingsStatus::Ok;
    });
}

namespace {

// Looks at direct children and takes the first match in document order. Names here are
// case-sensitive, unlike those of settings.
const xc::DOMElement* ChildElement(const xc::DOMElement* parent, const std::string& name)
{
    for (const xc::DOMNode* n = parent->getFirstChild(); n != nullptr; n = n->getNextSibling())
        if (n->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
            const auto* e = static_cast<const xc::DOMElement*>(n);
            if (FromXml(e->getTagName()) == name)
                return e;
        }
    return nullptr;
}

// Skips empty names, so /a//b/ gives a and b. After the last slash find returns npos, which min
// brings back to the end of the path.
std::vector<std::string> PathNames(std::string_view path)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            names.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

} // namespace

// Works apart from SettingsStore: the first name of the path must be the root element, each next
// one a child of the one before. For a/b/c, a is the root and the text of c is returned. There is
// no message, only a status.
SettingsStatus ReadXmlDocumentText(const std::string& file, std::string_view path, std::string& text)
{
    constexpr size_t kLargestDocument = 4 << 20;
    text.clear();
    const std::vector<std::string> names = PathNames(path);
    if (names.empty())
        return SettingsStatus::NotFound;
    std::string bytes;
    {
        FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr)
            return SettingsStatus::NotFound;
        char buffer[8192];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0 && bytes.size() <= kLargestDocument)
            bytes.append(buffer, n);
        // Asked before fclose, after which the stream can no longer be used. A read error also
        // ends the loop, so without this test a part could pass for the whole.
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (failed)
            return SettingsStatus::IoError;
        if (bytes.size() > kLargestDocument || bytes.empty())
            return SettingsStatus::Damaged;
    }
    std::string why;
    if (!StartXerces(why))
        return SettingsStatus::IoError;
    try {
        BoundedDOMParser parser(kMaxDocumentElementDepth);
        xc::SecurityManager security;
        ParseErrors errors;
        ConfigureClosedParser(parser, security, errors);
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "document");
        parser.parse(source);
        const xc::DOMDocument* doc = parser.getDocument();
        if (!errors.Text().empty() || parser.getErrorCount() != 0 || doc == nullptr || doc->getDoctype() != nullptr)
            return SettingsStatus::Damaged;
        const xc::DOMElement* at = doc->getDocumentElement();
        if (at == nullptr || FromXml(at->getTagName()) != names.front())
            return SettingsStatus::NotFound;
        for (size_t i = 1; i < names.size() && at != nullptr; ++i)
            at = ChildElement(at, names[i]);
        if (at == nullptr)
            return SettingsStatus::NotFound;
        // Includes the text of nested elements, not only the element's own.
        text = FromXml(at->getTextContent());
    } catch (...) {
        text.clear();
        return SettingsStatus::Damaged;
    }
    // An element that is there but empty is answered like a missing one.
    return text.empty() ? SettingsStatus::NotFound : SettingsStatus::Ok;
}
