#include "net/xml/VXmlPrefsFile.h"

#include "host/Base64.h"
#include "host/SafeFile.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xc = xercesc;

namespace {

// A preferences document is small; anything larger is not one of ours.
constexpr off_t kMaxDocumentSize = 16 * 1024 * 1024;

std::string Utf8(const XMLCh* s)
{
    if (s == nullptr)
        return std::string();
    xc::TranscodeToStr out(s, "UTF-8");
    return std::string(reinterpret_cast<const char*>(out.str()), out.length());
}

bool ReadWhole(const std::string& path, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxDocumentSize) {
        close(fd);
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    bytes.resize(done);
    return true;
}

// Deeper documents are not preferences; refusing them keeps the walks below bounded.
constexpr int kMaxDepth = 64;

bool Convert(const xc::DOMElement* from, XmlElement& to, int depth = 0)
{
    if (depth > kMaxDepth)
        return false;
    const XMLCh* local = from->getLocalName();
    to.name = Utf8(local != nullptr ? local : from->getTagName());
    std::string text;
    bool hasElements = false;
    for (const xc::DOMNode* n = from->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
        if (n->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
            hasElements = true;
            to.children.emplace_back();
            if (!Convert(static_cast<const xc::DOMElement*>(n), to.children.back(), depth + 1))
                return false;
        } else if (n->getNodeType() == xc::DOMNode::TEXT_NODE || n->getNodeType() == xc::DOMNode::CDATA_SECTION_NODE) {
            text += Utf8(n->getNodeValue());
        }
    }
    // The indentation between child elements is no text of the element.
    if (hasElements && text.find_first_not_of(" \t\r\n") == std::string::npos)
        text.clear();
    to.text = std::move(text);
    return true;
}

struct Step {
    std::string name;
    size_t index = 1;
};

bool ParsePath(const std::string& path, std::vector<Step>& steps)
{
    steps.clear();
    size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '/') {
            ++at;
            continue;
        }
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(at, end - at);
        Step step;
        const size_t bracket = part.find('[');
        if (bracket != std::string::npos) {
            if (part.back() != ']' || bracket + 2 >= part.size())
                return false;
            const std::string digits = part.substr(bracket + 1, part.size() - bracket - 2);
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            step.index = size_t(std::stoul(digits));
            if (step.index == 0)
                return false;
            part.resize(bracket);
        }
        if (part.empty())
            return false;
        step.name = std::move(part);
        steps.push_back(std::move(step));
        at = end;
    }
    return !steps.empty() && steps.size() <= size_t(kMaxDepth);
}

const XmlElement* Child(const XmlElement& parent, const Step& step)
{
    size_t seen = 0;
    for (const XmlElement& c : parent.children)
        if (c.name == step.name && ++seen == step.index)
            return &c;
    return nullptr;
}

XmlElement* MakeChild(XmlElement& parent, const Step& step)
{
    size_t seen = 0;
    for (XmlElement& c : parent.children)
        if (c.name == step.name && ++seen == step.index)
            return &c;
    XmlElement* made = nullptr;
    while (seen < step.index) {
        parent.children.push_back(XmlElement { step.name, {}, {} });
        made = &parent.children.back();
        ++seen;
    }
    return made;
}

void Escape(const std::string& text, bool attribute, std::string& out)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

void Write(const XmlElement& e, int depth, const std::string* ns, std::string& out)
{
    out.append(size_t(depth) * 2, ' ');
    out += '<';
    out += e.name;
    if (ns != nullptr && !ns->empty()) {
        out += " xmlns=\"";
        Escape(*ns, true, out);
        out += '"';
    }
    if (e.children.empty() && e.text.empty()) {
        out += "/>\n";
        return;
    }
    out += '>';
    Escape(e.text, false, out);
    if (!e.children.empty()) {
        out += '\n';
        for (const XmlElement& c : e.children)
            Write(c, depth + 1, nullptr, out);
        out.append(size_t(depth) * 2, ' ');
    }
    out += "</";
    out += e.name;
    out += ">\n";
}

bool NameAllowed(const std::string& name)
{
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') || name[0] == '_'))
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

VXmlPrefsFile* Impl(const XmlPrefsDocument& doc) { return static_cast<VXmlPrefsFile*>(doc.impl); }

VXmlPrefsFile& Ensure(XmlPrefsDocument& doc)
{
    if (doc.impl == nullptr)
        doc.impl = new VXmlPrefsFile(doc.path, doc.namespaceUri, doc.rootName);
    return *Impl(doc);
}

} // namespace

bool XmlTextAllowed(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t c = p[i];
        size_t len = 1;
        if (c >= 0x80) {
            if ((c & 0xE0) == 0xC0) {
                len = 2;
                c &= 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                len = 3;
                c &= 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                len = 4;
                c &= 0x07;
            } else {
                return false;
            }
            if (i + len > n)
                return false;
            for (size_t k = 1; k < len; ++k) {
                if ((p[i + k] & 0xC0) != 0x80)
                    return false;
                c = c << 6 | (p[i + k] & 0x3F);
            }
            const uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
            if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return false;
        }
        if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        i += len;
    }
    return true;
}

VXmlPrefsFile::VXmlPrefsFile(std::string path, std::string namespaceUri, std::string rootName)
    : fPath(std::move(path)), fNamespace(std::move(namespaceUri))
{
    fRoot.name = std::move(rootName);
}

bool VXmlPrefsFile::Load()
{
    std::string bytes;
    if (!ReadWhole(fPath, bytes))
        bytes.clear();
    return LoadText(bytes);
}

bool VXmlPrefsFile::LoadText(const std::string& bytes)
{
    fLoaded = false;
    fChanged = false;
    const std::string rootName = fRoot.name;
    fRoot = XmlElement {};
    fRoot.name = rootName;
    std::string why;
    if (bytes.empty() || bytes.size() > size_t(kMaxDocumentSize) || !HostStartXerces(why))
        return false;
    try {
        xc::XercesDOMParser parser;
        xc::SecurityManager security;
        xc::HandlerBase errors; // throws on every error
        parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
        parser.setDoNamespaces(true);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setCreateEntityReferenceNodes(false);
        parser.setDisableDefaultEntityResolution(true);
        security.setEntityExpansionLimit(16);
        parser.setSecurityManager(&security);
        parser.setErrorHandler(&errors);
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "preferences");
        parser.parse(source);
        const xc::DOMDocument* doc = parser.getDocument();
        if (parser.getErrorCount() != 0 || doc == nullptr || doc->getDocumentElement() == nullptr)
            return false;
        XmlElement root;
        if (!Convert(doc->getDocumentElement(), root))
            return false;
        fRoot = std::move(root);
    } catch (...) {
        return false;
    }
    fLoaded = true;
    return true;
}

std::string VXmlPrefsFile::Serialise() const
{
    std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    Write(fRoot, 0, &fNamespace, out);
    return out;
}

bool VXmlPrefsFile::Save()
{
    if (fLoaded && !fChanged)
        return true;
    if (fRoot.name.empty())
        return false;
    const std::string bytes = Serialise();
    if (ReplaceFileSafely(fPath, bytes.data(), bytes.size(), 0600) != 0)
        return false;
    fLoaded = true;
    fChanged = false;
    return true;
}

const XmlElement* VXmlPrefsFile::Find(const std::string& path) const
{
    std::vector<Step> steps;
    if (!ParsePath(path, steps) || steps[0].name != fRoot.name || steps[0].index != 1)
        return nullptr;
    const XmlElement* e = &fRoot;
    for (size_t i = 1; i < steps.size() && e != nullptr; ++i)
        e = Child(*e, steps[i]);
    return e;
}

XmlElement* VXmlPrefsFile::Make(const std::string& path)
{
    std::vector<Step> steps;
    if (!ParsePath(path, steps) || steps[0].index != 1)
        return nullptr;
    for (const Step& s : steps)
        if (!NameAllowed(s.name))
            return nullptr;
    if (fRoot.name.empty())
        fRoot.name = steps[0].name;
    if (steps[0].name != fRoot.name)
        return nullptr;
    XmlElement* e = &fRoot;
    for (size_t i = 1; i < steps.size(); ++i)
        e = MakeChild(*e, steps[i]);
    return e;
}

bool VXmlPrefsFile::GetStringC(const std::string& path, std::string& out) const
{
    const XmlElement* e = Find(path);
    if (e == nullptr)
        return false;
    out = e->text;
    return true;
}

bool VXmlPrefsFile::SetStringC(const std::string& path, const std::string& text)
{
    if (!XmlTextAllowed(text))
        return false;
    XmlElement* e = Make(path);
    if (e == nullptr)
        return false;
    if (e->text != text) {
        e->text = text;
        fChanged = true;
    }
    // A made element changes the document even with an empty text.
    fChanged = fChanged || !fLoaded;
    return true;
}

bool VXmlPrefsFile::GetComplexNodeListC(const std::string& path, const std::string& element,
                                        std::vector<XmlComplexNode>& out) const
{
    out.clear();
    for (size_t i = 1;; ++i) {
        const XmlElement* e = Find(path + "/" + element + "[" + std::to_string(i) + "]");
        if (e == nullptr)
            break;
        XmlComplexNode node;
        for (const XmlElement& field : e->children)
            node.emplace_back(field.name, field.text);
        out.push_back(std::move(node));
    }
    return !out.empty();
}

bool VXmlPrefsFile::SetComplexNodeListC(const std::string& path, const std::string& element,
                                        const std::vector<XmlComplexNode>& nodes)
{
    if (!NameAllowed(element))
        return false;
    for (const XmlComplexNode& node : nodes)
        for (const auto& [name, text] : node)
            if (!NameAllowed(name) || !XmlTextAllowed(text))
                return false;
    const XmlElement before = fRoot;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::string at = path + "/" + element + "[" + std::to_string(i + 1) + "]";
        for (const auto& [name, text] : nodes[i]) {
            XmlElement* field = Make(at + "/" + name);
            if (field == nullptr) {
                fRoot = before;
                return false;
            }
            if (field->text != text) {
                field->text = text;
                fChanged = true;
            }
        }
        if (nodes[i].empty() && Make(at) == nullptr) {
            fRoot = before;
            return false;
        }
    }
    if (!fLoaded)
        fChanged = true;
    else if (!fChanged)
        fChanged = Serialise() != [&] {
            VXmlPrefsFile copy = *this;
            copy.fRoot = before;
            return copy.Serialise();
        }();
    return true;
}

void InstallXmlPrefs()
{
    XmlServices& x = TheXmlServices();
    x.Available = [] { return true; };
    x.Load = [](XmlPrefsDocument& doc) { return Ensure(doc).Load(); };
    x.ParseText = [](XmlPrefsDocument& doc, const std::string& text) { return Ensure(doc).LoadText(text); };
    x.SerialiseText = [](const XmlPrefsDocument& doc, std::string& out) {
        if (Impl(doc) == nullptr || Impl(doc)->Root().name.empty())
            return false;
        out = Impl(doc)->Serialise();
        return true;
    };
    x.Save = [](XmlPrefsDocument& doc) { return Ensure(doc).Save(); };
    x.Close = [](XmlPrefsDocument& doc) {
        delete Impl(doc);
        doc.impl = nullptr;
    };
    x.GetString = [](const XmlPrefsDocument& doc, const std::string& path, std::string& out) {
        return doc.impl != nullptr && Impl(doc)->GetStringC(path, out);
    };
    x.SetString = [](XmlPrefsDocument& doc, const std::string& path, const std::string& text) {
        return Ensure(doc).SetStringC(path, text);
    };
    x.GetComplexNodeList = [](const XmlPrefsDocument& doc, const std::string& path, const std::string& element,
                              std::vector<XmlComplexNode>& out) {
        out.clear();
        return doc.impl != nullptr && Impl(doc)->GetComplexNodeListC(path, element, out);
    };
    x.SetComplexNodeList = [](XmlPrefsDocument& doc, const std::string& path, const std::string& element,
                              const std::vector<XmlComplexNode>& nodes) {
        return Ensure(doc).SetComplexNodeListC(path, element, nodes);
    };
}
