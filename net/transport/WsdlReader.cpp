/*
 * Reads a WSDL document with Xerces and turns it into a model of services, ports, bindings and
 * operations. WSDLAnalyzer takes the text through SetSource; Parse builds the DOM tree and hands
 * its root to Analyze, which reads services and bindings, joins them through the ports into
 * operation infos and then fills in message names and parts. The infos borrow pointers to
 * operations, ports and bindings that the definition owns. XML_Schema_Analyzer flattens a schema
 * type into a list of named parts on request, and since it points into the DOM tree the document
 * has to outlive it.
 */
#include "net/transport/WsdlReader.h"

#include "framework/text/IndexedStrings.h"
#include "net/transport/HttpClient.h"
#include "net/xml/XmlClosedParser.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/TextEditStyled.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include <algorithm>

namespace xc = xercesc;

namespace {

// String list of the detail errors; item 9 tells of a document that could not be read.
constexpr int16_t kDetailErrorsList = 94;
constexpr int16_t kUnreadableItem = 9;

// Each byte becomes the code unit of the same value, which is right for the ASCII names and
// namespaces compared here. The cast to uint8_t keeps a byte above 127 from being sign-extended.
std::u16string Wide(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p != 0; ++p)
        out.push_back(char16_t(uint8_t(*p)));
    return out;
}

// Xerces returns null for a missing name or an unbound prefix. Turning that into an empty string
// lets callers compare without testing for null.
std::string Mac(const XMLCh* s)
{
    if (s == nullptr)
        return {};
    return TbUtf16ToMacRoman(std::u16string(s));
}

// Xerces gives an empty string for a missing attribute. Where missing and empty must be told
// apart, HasAttribute is asked first.
std::string Attribute(const xc::DOMElement& element, const char* name)
{
    return Mac(element.getAttribute(Wide(name).c_str()));
}

bool HasAttribute(const xc::DOMElement& element, const char* name)
{
    return element.hasAttribute(Wide(name).c_str());
}

// Descendants at any depth, in document order.
std::vector<const xc::DOMElement*> Descendants(const xc::DOMElement& element, const char* ns, const char* local)
{
    std::vector<const xc::DOMElement*> out;
    // The list belongs to the document. Copying its element pointers gives a plain vector to loop
    // over, valid as long as the document is. The element searched from is not among the results.
    xc::DOMNodeList* list = element.getElementsByTagNameNS(Wide(ns).c_str(), Wide(local).c_str());
    if (list == nullptr)
        return out;
    for (XMLSize_t i = 0; i < list->getLength(); ++i)
        if (list->item(i)->getNodeType() == xc::DOMNode::ELEMENT_NODE)
            out.push_back(static_cast<const xc::DOMElement*>(list->item(i)));
    return out;
}

const xc::DOMElement* FirstDescendant(const xc::DOMElement& element, const char* ns, const char* local)
{
    const auto all = Descendants(element, ns, local);
    return all.empty() ? nullptr : all.front();
}

// Comparing namespace and local name makes the prefix irrelevant: "xs:element" and "xsd:element"
// match alike when both prefixes are bound to the schema namespace. A node without a namespace
// does not match.
bool Is(const xc::DOMNode* node, const char* ns, const char* local)
{
    if (node == nullptr || node->getNodeType() != xc::DOMNode::ELEMENT_NODE)
        return false;
    const XMLCh* uri = node->getNamespaceURI();
    const XMLCh* name = node->getLocalName();
    return uri != nullptr && name != nullptr && Wide(ns) == uri && Wide(local) == name;
}

// Direct children, unlike Descendants. The schema code needs this difference: an element nested in
// an inner type must not be taken for one of the outer type.
std::vector<const xc::DOMElement*> Children(const xc::DOMElement& element, const char* ns, const char* local)
{
    std::vector<const xc::DOMElement*> out;
    for (const xc::DOMNode* n = element.getFirstChild(); n != nullptr; n = n->getNextSibling())
        if (Is(n, ns, local))
            out.push_back(static_cast<const xc::DOMElement*>(n));
    return out;
}

const xc::DOMElement* FirstChild(const xc::DOMElement& element, const char* ns, const char* local)
{
    const auto all = Children(element, ns, local);
    return all.empty() ? nullptr : all.front();
}

// The text of the first wsdl:documentation in it whose first child is text.
std::string Documentation(const xc::DOMElement& element)
{
    for (const xc::DOMElement* d : Descendants(element, kWsdlNamespace, "documentation")) {
        // A documentation element that starts with markup, or is empty, is passed over and the
        // next one tried.
        const xc::DOMNode* first = d->getFirstChild();
        if (first != nullptr &&
            (first->getNodeType() == xc::DOMNode::TEXT_NODE || first->getNodeType() == xc::DOMNode::CDATA_SECTION_NODE))
            return Mac(first->getNodeValue());
    }
    return {};
}

// The comparison is case-sensitive. A missing attribute arrives as an empty string and gives
// kWsdlUseOther.
int32_t UseCode(const std::string& use)
{
    if (use == "literal")
        return kWsdlUseLiteral;
    if (use == "encoded")
        return kWsdlUseEncoded;
    return kWsdlUseOther;
}

// "xsd:int" gives "xsd" and "int"; "int" gives an empty prefix and "int". The split is at the
// first colon.
void SplitQName(const std::string& qname, std::string& prefix, std::string& local)
{
    const size_t colon = qname.find(':');
    prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
    local = colon == std::string::npos ? qname : qname.substr(colon + 1);
}

// The namespace the prefix of a name stands for at the element (empty when unbound).
std::string NamespaceOf(const xc::DOMElement& element, const std::string& prefix)
{
    const std::u16string p = Wide(prefix.c_str());
    // A null prefix asks Xerces for the default namespace. The lookup climbs from the element
    // through its ancestors, so declarations on the root are found too.
    return Mac(element.lookupNamespaceURI(prefix.empty() ? nullptr : p.c_str()));
}

// A qualified name written at the element that names `local` in `ns`.
bool NamesIn(const xc::DOMElement& element, const std::string& qname, const char* ns, const char* local)
{
    std::string prefix, name;
    SplitQName(qname, prefix, name);
    // The prefix is resolved, not compared: "SOAP-ENC:Array" and "enc:Array" are the same name
    // when both prefixes are bound to ns. An unbound prefix gives an empty namespace and does not
    // match.
    return name == local && NamespaceOf(element, prefix) == ns;
}

// The array part types a SOAP-encoded array of a schema type becomes.
const char* ArrayPartType(const std::string& xsdLocal)
{
    static const struct {
        const char* item;
        const char* type;
    } kArrays[] = { { "boolean", "ArrayOfBoolean" }, { "int", "ArrayOfInt" },   { "time", "ArrayOfTime" },
                    { "float", "ArrayOfFloat" },     { "date", "ArrayOfDate" }, { "string", "ArrayOfString" } };
    // Null means that arrays of this item type have no counterpart, as for "double";
    // ResolvePartTypes then treats the part as complex.
    for (const auto& a : kArrays)
        if (xsdLocal == a.item)
            return a.type;
    return nullptr;
}

// Returning false tells the parser to stop at the error instead of going on with a damaged tree,
// and nothing is reported to the user.
class SilentErrors : public xc::DOMErrorHandler {
public:
    bool handleError(const xc::DOMError&) override { return false; }
};

} // namespace

// "tns:CalcBinding" becomes "CalcBinding". References between the parts of a document are stored
// and compared in this form, without regard to the namespace.
std::string WsdlWithoutPrefix(const std::string& name)
{
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// --- model ------------------------------------------------------------------------

void WSDL_Service::Read(const xc::DOMElement& element)
{
    // Fills in what the service element itself holds. The operation infos need the bindings as
    // well, so Analyze adds them once those are read.
    name = Attribute(element, "name");
    documentation = Documentation(element);
    for (const xc::DOMElement* p : Descendants(element, kWsdlNamespace, "port")) {
        std::unique_ptr<WSDL_Port> port(new WSDL_Port);
        if (!port)
            return;
        port->name = Attribute(*p, "name");
        port->bindingName = WsdlWithoutPrefix(Attribute(*p, "binding"));
        // If a port has several soap:address elements the last one's location stays. A port with
        // none in this namespace keeps an empty address.
        for (const xc::DOMElement* a : Descendants(*p, kWsdlSoapNamespace, "address"))
            port->address = Attribute(*a, "location");
        ports.Append(std::move(port));
    }
}

// The binding's style has to be known before its operations are read, because it is passed to each
// as the fallback for a missing style.
void WSDL_Binding::Read(const xc::DOMElement& element)
{
    name = Attribute(element, "name");
    portTypeName = WsdlWithoutPrefix(Attribute(element, "type"));
    const auto soapBindings = Descendants(element, kWsdlSoapNamespace, "binding");
    for (const xc::DOMElement* b : soapBindings) {
        // A written style other than "rpc" counts as document; without the attribute the field
        // keeps the value it had.
        if (HasAttribute(*b, "style"))
            style = Attribute(*b, "style") == "rpc" ? kWsdlStyleRpc : kWsdlStyleDocument;
        // A missing transport attribute gives 1 as well, since an empty string differs from the
        // SOAP over HTTP address.
        notOverHttp = Attribute(*b, "transport") == kSoapHttpTransport ? 0 : 1;
    }
    // A binding of another protocol (SOAP 1.2 has its own namespace) offers nothing.
    if (soapBindings.empty())
        return;
    // The search is for the WSDL namespace, so the soap:operation elements nested in these are not
    // mistaken for operations.
    for (const xc::DOMElement* o : Descendants(element, kWsdlNamespace, "operation")) {
        std::unique_ptr<WSDL_Operation> operation(new WSDL_Operation);
        if (!operation)
            return;
        operation->Read(*o, style);
        operations.Append(std::move(operation));
    }
}

// The style comes from the operation's own soap:operation if that names a known one, otherwise
// from the binding: an operation without a style in an "rpc" binding becomes RPC. Both "document"
// and "doc" are accepted.
void WSDL_Operation::Read(const xc::DOMElement& element, int32_t bindingStyle)
{
    name = Attribute(element, "name");
    documentation = Documentation(element);
    style = kWsdlStyleUnknown;
    for (const xc::DOMElement* o : Descendants(element, kWsdlSoapNamespace, "operation")) {
        soapAction = Attribute(*o, "soapAction");
        if (HasAttribute(*o, "style")) {
            const std::string s = Attribute(*o, "style");
            style = s == "rpc" ? kWsdlStyleRpc : (s == "document" || s == "doc") ? kWsdlStyleDocument : kWsdlStyleUnknown;
        }
    }
    if (style == kWsdlStyleUnknown)
        style = bindingStyle;
    // The first soap:body of each direction is the one read.
    if (const xc::DOMElement* in = FirstDescendant(element, kWsdlNamespace, "input"))
        if (const xc::DOMElement* body = FirstDescendant(*in, kWsdlSoapNamespace, "body")) {
            // An operation without an output, or a direction without a soap:body, leaves the
            // fields of that direction at their initial values.
            inputUse = UseCode(Attribute(*body, "use"));
            inputNamespace = Attribute(*body, "namespace");
            inputEncodingStyle = Attribute(*body, "encodingStyle");
        }
    if (const xc::DOMElement* out = FirstDescendant(element, kWsdlNamespace, "output"))
        if (const xc::DOMElement* body = FirstDescendant(*out, kWsdlSoapNamespace, "body")) {
            outputUse = UseCode(Attribute(*body, "use"));
            outputNamespace = Attribute(*body, "namespace");
            outputEncodingStyle = Attribute(*body, "encodingStyle");
        }
}

// Returns the first binding of that name, or null. The pointer is borrowed from the list and lives
// as long as the definition.
WSDL_Binding* WSDL_Definition::FindBinding(const std::string& name) const
{
    for (size_t i = 0; i < bindings.Size(); ++i)
        if (bindings.At(i)->name == name)
            return bindings.At(i);
    return nullptr;
}

// Searches the services in document order, so if two offer an operation of the same name, or one
// offers it through two ports, the first is returned. The variant with a service name narrows this
// down.
WSDL_OperationInfo* WSDL_Definition::FindOperationInfo(const std::string& name) const
{
    for (size_t s = 0; s < services.Size(); ++s) {
        const WSDL_Service* service = services.At(s);
        for (size_t i = 0; i < service->operationInfos.Size(); ++i)
            if (service->operationInfos.At(i)->OperationName() == name)
                return service->operationInfos.At(i);
    }
    return nullptr;
}

// A service with another name is skipped, and the search does not end at the first service that
// matches: when two share the name, the second is searched as well.
WSDL_OperationInfo* WSDL_Definition::FindOperationInfo(const std::string& serviceName, const std::string& name) const
{
    for (size_t s = 0; s < services.Size(); ++s) {
        const WSDL_Service* service = services.At(s);
        if (service->name != serviceName)
            continue;
        for (size_t i = 0; i < service->operationInfos.Size(); ++i)
            if (service->operationInfos.At(i)->OperationName() == name)
                return service->operationInfos.At(i);
    }
    return nullptr;
}

// --- schema types -----------------------------------------------------------------

const std::string& XML_Schema_Analyzer::GetTargetNamespace()
{
    // Read from the schema once and then kept. The flag is set without a schema too, and the
    // answer is then an empty string.
    if (!fTargetRead && fSchema != nullptr)
        fTargetNamespace = Attribute(*fSchema, "targetNamespace");
    fTargetRead = true;
    return fTargetNamespace;
}

// Looks among the direct children of the schema, so a local element declared inside some type is
// not found by its name.
const xc::DOMElement* XML_Schema_Analyzer::FindTopLevel(const std::string& name, const char* kind) const
{
    if (fSchema == nullptr)
        return nullptr;
    for (const xc::DOMElement* e : Children(*fSchema, kXmlSchemaNamespace, kind))
        if (Attribute(*e, "name") == name)
            return e;
    return nullptr;
}

// Flattens a type into parts named by their path. If tns:Person is a sequence of name (xsd:string)
// and age (xsd:int), an empty path gives the parts "/name" of type "string" and "/age" of type
// "int". What cannot be expanded becomes one part at the current path.
void XML_Schema_Analyzer::ExpandType(const std::string& typeName, WsdlArgumentList& list, const std::string& path,
                                     int depth)
{
    std::string prefix, local;
    SplitQName(typeName, prefix, local);
    auto leaf = [&](const std::string& type) {
        std::unique_ptr<WSDL_ArgumentInfo> part(new WSDL_ArgumentInfo);
        if (!part)
            return;
        part->name = path;
        part->type = type;
        list.Append(std::move(part));
    };
    // The prefix is resolved at the schema element, so a built-in type is recognised under
    // whatever prefix it was given. An unprefixed name is looked up in the schema instead and ends
    // as a plain part if nothing there bears it.
    if (!prefix.empty() && fSchema != nullptr && NamespaceOf(*fSchema, prefix) == kXmlSchemaNamespace) {
        leaf(local);
        return;
    }
    // Types and elements may share a name in a schema. The order decides: complex type, then
    // simple type, then element.
    const xc::DOMElement* found = FindTopLevel(local, "complexType");
    const char* kind = "complexType";
    if (found == nullptr) {
        found = FindTopLevel(local, "simpleType");
        kind = "simpleType";
    }
    if (found == nullptr) {
        found = FindTopLevel(local, "element");
        kind = "element";
    }
    if (found == nullptr) {
        // A type the schema does not declare, such as an imported one, keeps its name as written,
        // prefix included.
        leaf(typeName);
        return;
    }
    // A type that holds itself, or nests past the bound, ends here as a plain part.
    if (depth >= kMaxDepth || std::find(fOpen.begin(), fOpen.end(), found) != fOpen.end()) {
        // For a type Node holding a value and a next of type tns:Node, the list gets "/value" and
        // then "/next" with the plain type "Node".
        leaf(local);
        return;
    }
    // fOpen holds the chain of declarations being expanded at the moment, not those seen so far.
    // Popping the entry afterwards is what lets two sibling elements of the same type both be
    // expanded.
    fOpen.push_back(found);
    if (std::string(kind) == "complexType")
        AnalyzeComplexType(*found, list, path, depth + 1);
    else if (std::string(kind) == "simpleType")
        AnalyzeSimpleType(*found, list, path);
    else
        AnalyzeElement(*found, list, path, depth + 1);
    fOpen.pop_back();
}

void XML_Schema_Analyzer::AnalyzeElement(const xc::DOMElement& element, WsdlArgumentList& list,
                                         const std::string& path, int depth)
{
    const std::string name = Attribute(element, "name");
    // An element "id" below "/order" gets the path "/order/id"; an element without a name keeps
    // the path of its parent.
    const std::string here = name.empty() ? path : path + "/" + name;
    // A type written inside the element has no name that ExpandType could look up, so it is
    // analyzed directly. The depth is tested here because this way bypasses the test there; beyond
    // the bound the element adds no part.
    if (const xc::DOMElement* complex = FirstChild(element, kXmlSchemaNamespace, "complexType")) {
        if (depth < kMaxDepth)
            AnalyzeComplexType(*complex, list, here, depth + 1);
        return;
    }
    ExpandType(Attribute(element, "type"), list, here, depth);
}

void XML_Schema_Analyzer::AnalyzeComplexType(const xc::DOMElement& type, WsdlArgumentList& list,
                                             const std::string& path, int depth)
{
    // Derived types are flattened: the parts of the base come first, then the type's own, on the
    // same path. An Employee that extends Person and adds salary gives "/name", "/age", "/salary".
    // Content that is a restriction adds no parts.
    if (const xc::DOMElement* content = FirstChild(type, kXmlSchemaNamespace, "complexContent")) {
        const xc::DOMElement* extension = FirstChild(*content, kXmlSchemaNamespace, "extension");
        if (extension == nullptr)
            return;
        // Going through ExpandType puts the base under the check of open declarations too, so a
        // type that extends itself through others still comes to an end.
        ExpandType(Attribute(*extension, "base"), list, path, depth);
        if (const xc::DOMElement* sequence = FirstChild(*extension, kXmlSchemaNamespace, "sequence"))
            for (const xc::DOMElement* e : Children(*sequence, kXmlSchemaNamespace, "element"))
                AnalyzeElement(*e, list, path, depth);
        return;
    }
    const xc::DOMElement* sequence = FirstChild(type, kXmlSchemaNamespace, "sequence");
    if (sequence == nullptr)
        return;
    // A wildcard has neither name nor type to list, so its presence is noted in a flag beside the
    // parts.
    if (FirstChild(*sequence, kXmlSchemaNamespace, "any") != nullptr)
        fAny = true;
    for (const xc::DOMElement* e : Children(*sequence, kXmlSchemaNamespace, "element"))
        AnalyzeElement(*e, list, path, depth);
}

void XML_Schema_Analyzer::AnalyzeSimpleType(const xc::DOMElement& type, WsdlArgumentList& list,
                                            const std::string& path)
{
    // A restriction becomes one part of its base type, and its facets, such as an enumeration of
    // values, are dropped. Lists and unions have no restriction child and add no part.
    const xc::DOMElement* restriction = FirstChild(type, kXmlSchemaNamespace, "restriction");
    if (restriction == nullptr)
        return;
    std::unique_ptr<WSDL_ArgumentInfo> part(new WSDL_ArgumentInfo);
    if (!part)
        return;
    part->name = path;
    part->type = Attribute(*restriction, "base");
    list.Append(std::move(part));
}

// The caller owns the list, which is not null even when it is empty. The path starts out empty, so
// members begin with a slash, while a built-in type gives a single part with an empty name.
std::unique_ptr<WsdlArgumentList> XML_Schema_Analyzer::AnalyzeTypeTree(const std::string& typeName)
{
    auto list = std::make_unique<WsdlArgumentList>();
    fOpen.clear();
    ExpandType(typeName, *list, std::string(), 0);
    return list;
}

// --- the analyzer -------------------------------------------------------------------

WSDLAnalyzer::WSDLAnalyzer() = default;
WSDLAnalyzer::~WSDLAnalyzer()
{
    // The schema analyzer points into the document: it goes first.
    fDefinition.reset();
    fDocument.reset();
}

// The bytes are copied, so the caller's buffer may go away at once. Null text counts as empty
// whatever the length says. Results of an earlier document stay until Parse runs.
void WSDLAnalyzer::SetSource(const void* text, size_t length)
{
    fText.assign(static_cast<const char*>(text), text != nullptr ? length : 0);
}

void WSDLAnalyzer::Parse()
{
    fDefinition.reset();
    fDocument.reset();
    // Set first, so that the early returns below need not set it: empty text, text above the size
    // limit, a failed parse and a missing root all end as kNoDocument.
    fStatus = kNoDocument;
    if (fText.empty() || fText.size() > TheProxySettings().bodyCap || !XmlLibraryReady())
        return;
    // The document is a member because the schema analyzer made in Analyze keeps a pointer into
    // the tree after Parse has returned.
    fDocument = std::make_unique<ClosedDocument>();
    SilentErrors errors;
    // The last argument tells Xerces not to take over the buffer. It reads straight from fText,
    // which therefore must not change while the parse runs.
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(fText.data()), XMLSize_t(fText.size()),
                                 u"WSDLBlob", false);
    xc::DOMDocument* document = fDocument->Parse(source, errors);
    // A document type could declare entities: such a document is not read.
    if (document == nullptr || document->getDoctype() != nullptr) {
        fDocument.reset();
        return;
    }
    const xc::DOMElement* root = document->getDocumentElement();
    if (root == nullptr)
        return;
    // The local name alone is compared, so the root may use whatever prefix it likes.
    if (Mac(root->getLocalName()) != "definitions") {
        fStatus = kNotDefinitions;
        return;
    }
    // Set before the analysis, so a document without services still counts as analysed; its
    // definition is merely empty.
    fStatus = kAnalysed;
    Analyze(*root);
}

// Binding operations carry the SOAP details, those of the port type the messages; this finds the
// second for the first by name. The first match wins, and null means that the port type does not
// describe the operation.
const xc::DOMElement* WSDLAnalyzer::FindPortTypeOperation(const xc::DOMElement& root, const std::string& portType,
                                                          const std::string& operation) const
{
    for (const xc::DOMElement* type : Descendants(root, kWsdlNamespace, "portType")) {
        if (Attribute(*type, "name") != portType)
            continue;
        for (const xc::DOMElement* o : Descendants(*type, kWsdlNamespace, "operation"))
            if (Attribute(*o, "name") == operation)
                return o;
    }
    return nullptr;
}

const xc::DOMElement* WSDLAnalyzer::FindMessage(const xc::DOMElement& root, const std::string& name) const
{
    for (const xc::DOMElement* m : Descendants(root, kWsdlNamespace, "message"))
        if (Attribute(*m, "name") == name)
            return m;
    return nullptr;
}

// Follows one direction of an operation from the port type to its message and copies that
// message's parts into the info. The message name is stored even if no message bears it, and the
// parts then stay empty.
void WSDLAnalyzer::ReadMessage(const xc::DOMElement& root, const xc::DOMElement& portTypeOperation,
                               const char* direction, WSDL_OperationInfo& info, bool output)
{
    std::string messageName;
    // Faults and other children have different element names, and an element without a message
    // attribute is passed over, so the first usable reference counts.
    for (const xc::DOMElement* d : Descendants(portTypeOperation, kWsdlNamespace, direction))
        if (HasAttribute(*d, "message")) {
            messageName = WsdlWithoutPrefix(Attribute(*d, "message"));
            break;
        }
    (output ? info.outputMessageName : info.inputMessageName) = messageName;
    const xc::DOMElement* message = FindMessage(root, messageName);
    if (message == nullptr)
        return;
    WsdlArgumentList& parts = output ? info.outputParts : info.inputParts;
    for (const xc::DOMElement* p : Descendants(*message, kWsdlNamespace, "part")) {
        if (!HasAttribute(*p, "name"))
            continue;
        std::unique_ptr<WSDL_ArgumentInfo> part(new WSDL_ArgumentInfo);
        if (!part)
            return;
        part->name = Attribute(*p, "name");
        // The type keeps its prefix because ResolvePartTypes needs it to find the namespace; the
        // element name is used without one. A part normally has one of the two, and the other
        // stays empty.
        part->type = Attribute(*p, "type");
        part->element = WsdlWithoutPrefix(Attribute(*p, "element"));
        parts.Append(std::move(part));
    }
    if (ResolvePartTypes(root, parts, info)) {
        // The operation is shared by the ports that reach it: marking it is kept
        // idempotent, so a second port leaves it as the first made it.
        int32_t& style = info.operation->style;
        const int32_t mark = output ? kWsdlStyleRpcComplexOutput : kWsdlStyleRpcComplexInput;
        // An unknown style is replaced by the mark, while an RPC style gets it added as bits, so
        // that input and output can both be marked. A document style is left as it is.
        if (style == kWsdlStyleUnknown)
            style = mark;
        else if (style != kWsdlStyleDocument)
            style |= mark;
    }
}

// Rewrites the types of the parts in place. "xsd:int" becomes "int", and "tns:ArrayOfint",
// declared as a SOAP array of xsd:int, becomes "ArrayOfInt". A type that is not recognised is
// cleared and reported through complexParts.
bool WSDLAnalyzer::ResolvePartTypes(const xc::DOMElement& root, WsdlArgumentList& parts,
                                    WSDL_OperationInfo& info) const
{
    bool complex = false;
    for (size_t i = 0; i < parts.Size(); ++i) {
        WSDL_ArgumentInfo& part = *parts.At(i);
        // A part described by an element has an empty type and is left untouched, as is a type
        // written without a prefix.
        const size_t colon = part.type.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string prefix = part.type.substr(0, colon);
        const std::string local = part.type.substr(colon + 1);
        part.type = local;
        bool isComplex = false;
        // Only declarations on the root count, as the generator's peers write them there.
        const std::string attribute = "xmlns:" + prefix;
        if (!HasAttribute(root, attribute.c_str())) {
            isComplex = true;
        } else {
            const std::string ns = Attribute(root, attribute.c_str());
            if (ns == kXmlSchemaNamespace || ns == kSoapEncodingNamespace) {
                isComplex = complex;
            } else {
                complex = true;
                std::string arrayType;
                // Walks down to the one shape recognised as an array: a complex type of this name
                // in a schema with the matching target namespace, whose content restricts the SOAP
                // Array type and which refers to arrayType by an attribute.
                for (const xc::DOMElement* types : Descendants(root, kWsdlNamespace, "types"))
                    for (const xc::DOMElement* schema : Descendants(*types, kXmlSchemaNamespace, "schema")) {
                        if (Attribute(*schema, "targetNamespace") != ns)
                            continue;
                        for (const xc::DOMElement* ct : Descendants(*schema, kXmlSchemaNamespace, "complexType")) {
                            if (Attribute(*ct, "name") != local)
                                continue;
                            const xc::DOMElement* content = FirstDescendant(*ct, kXmlSchemaNamespace, "complexContent");
                            const xc::DOMElement* restriction =
                                content ? FirstDescendant(*content, kXmlSchemaNamespace, "restriction") : nullptr;
                            if (restriction == nullptr ||
                                !NamesIn(*restriction, Attribute(*restriction, "base"), kSoapEncodingNamespace, "Array"))
                                continue;
                            for (const xc::DOMElement* a :
                                 Descendants(*restriction, kXmlSchemaNamespace, "attribute")) {
                                if (!NamesIn(*a, Attribute(*a, "ref"), kSoapEncodingNamespace, "arrayType"))
                                    continue;
                                const std::string written =
                                    Mac(a->getAttributeNS(Wide(kWsdlNamespace).c_str(), u"arrayType"));
                                std::string itemPrefix, item;
                                SplitQName(written, itemPrefix, item);
                                const char* type = nullptr;
                                // "xsd:int[]" splits into "xsd" and "int[]"; without its last two
                                // characters that is "int", which gives "ArrayOfInt". Forms such
                                // as "int[5]" or "int[,]" do not end in "[]" and are not
                                // recognised. The size test comes first, as the subtraction would
                                // wrap around for a shorter text.
                                if (item.size() > 2 && item.compare(item.size() - 2, 2, "[]") == 0 &&
                                    NamespaceOf(*a, itemPrefix) == kXmlSchemaNamespace)
                                    type = ArrayPartType(item.substr(0, item.size() - 2));
                                if (type != nullptr) {
                                    arrayType = type;
                                    complex = false;
                                } else {
                                    complex = true;
                                }
                            }
                        }
                    }
                if (complex)
                    isComplex = true;
                else
                    part.type = arrayType;
            }
        }
        if (isComplex) {
            part.type.clear();
            // One mark serves the whole operation, whichever of its two messages holds the part.
            info.complexParts = 1;
        }
    }
    return complex;
}

// The order matters: services give the ports, bindings the operations, and joining them needs
// both. The messages come last because they are looked up through the infos that the join makes.
void WSDLAnalyzer::Analyze(const xc::DOMElement& root)
{
    fDefinition.reset(new WSDL_Definition);
    if (!fDefinition)
        return;
    WSDL_Definition& def = *fDefinition;
    const auto services = Descendants(root, kWsdlNamespace, "service");
    // The user is told that the document could not be read, and the definition is left in place
    // without services.
    if (services.empty()) {
        Str255 message;
        GetIndexedString(message, kDetailErrorsList, kUnreadableItem);
        AlertDialog(message);
        return;
    }
    for (const xc::DOMElement* s : services) {
        std::unique_ptr<WSDL_Service> service(new WSDL_Service);
        if (!service)
            return;
        service->Read(*s);
        def.services.Append(std::move(service));
    }
    for (const xc::DOMElement* b : Descendants(root, kWsdlNamespace, "binding")) {
        std::unique_ptr<WSDL_Binding> binding(new WSDL_Binding);
        if (!binding)
            return;
        binding->Read(*b);
        def.bindings.Append(std::move(binding));
    }
    // The schema analyzer gets the first schema that stands directly in a types element.
    // ResolvePartTypes does not depend on this choice and searches the schemas itself.
    for (const xc::DOMElement* types : Descendants(root, kWsdlNamespace, "types"))
        if (const xc::DOMElement* schema = FirstChild(*types, kXmlSchemaNamespace, "schema")) {
            def.schema.reset(new XML_Schema_Analyzer(schema));
            break;
        }
    for (size_t s = 0; s < def.services.Size(); ++s) {
        WSDL_Service& service = *def.services.At(s);
        for (size_t p = 0; p < service.ports.Size(); ++p) {
            WSDL_Port* port = service.ports.At(p);
            // Joins a port to its binding by name; a port whose binding is not in the document
            // offers no operations. A service with two ports to a binding of three operations gets
            // six infos, which share the three operation objects.
            WSDL_Binding* binding = def.FindBinding(port->bindingName);
            if (binding == nullptr)
                continue;
            for (size_t o = 0; o < binding->operations.Size(); ++o) {
                std::unique_ptr<WSDL_OperationInfo> info(new WSDL_OperationInfo);
                if (!info)
                    return;
                info->operation = binding->operations.At(o);
                info->port = port;
                info->binding = binding;
                info->portTypeName = binding->portTypeName;
                service.operationInfos.Append(std::move(info));
            }
        }
    }
    // The progress goes up by one for each operation and stops at 99: ten operations end at 55,
    // and from 54 operations on the last value is 99.
    int32_t thermometer = 45;
    if (progress)
        progress(thermometer);
    for (size_t s = 0; s < def.services.Size(); ++s) {
        WSDL_Service& service = *def.services.At(s);
        for (size_t i = 0; i < service.operationInfos.Size(); ++i) {
            WSDL_OperationInfo& info = *service.operationInfos.At(i);
            // An operation that the port type does not describe keeps its info, with its SOAP
            // details but without parts.
            if (const xc::DOMElement* op = FindPortTypeOperation(root, info.portTypeName, info.OperationName())) {
                info.documentation = Documentation(*op);
                // The text names the child element to look for, and the flag selects which fields
                // of the info are filled.
                ReadMessage(root, *op, "input", info, false);
                ReadMessage(root, *op, "output", info, true);
            }
            if (thermometer < 99) {
                ++thermometer;
                if (progress)
                    progress(thermometer);
            }
        }
    }
}
