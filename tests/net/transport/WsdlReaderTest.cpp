// The WSDL reader over small documents that show each rule (styles, bindings of
// another protocol, where a prefix is declared, SOAP-encoded arrays, complex parts,
// the flattened type tree, a binding before its port type), the documents it refuses,
// and the WSDL a real gSOAP service publishes.
#include "net/transport/WsdlReader.h"

#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "tests/net/xml/XmlFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Builds small WSDL texts in memory, parses them with WSDLAnalyzer and checks the model that
// results. Document sets the parts, binding head and types of a test into a fixed frame made from
// kHead and Service. Read parses a text as it is constructed and keeps the analyzer, and Types
// turns a part list into one string, so names, types and order are compared together. Some tests
// rearrange the text before parsing, others bypass Document to give broken or incomplete input,
// and the last one reads its WSDL from a file.
const char* const kHead =
    "<?xml version=\"1.0\"?>"
    "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:tns=\"urn:t\" targetNamespace=\"urn:t\">";

// Puts the "tns:" prefix on the binding name itself, so callers pass the bare name. The default
// "B" matches the binding that Document declares; with another name the port would point to a
// binding that Document does not contain.
std::string Service(const char* binding = "B")
{
    return std::string("<service name=\"S\"><documentation>the service</documentation><port name=\"P\" binding=\"tns:") +
           binding + "\"><soap:address location=\"http://127.0.0.1:9/s\"/></port></service>";
}

// One operation "op" whose messages hold the parts given.
std::string Document(const std::string& inParts, const std::string& outParts, const std::string& bindingHead,
                     const std::string& opHead = "<soap:operation soapAction=\"urn:t#op\"/>",
                     const std::string& types = "")
{
    // The input body is encoded in "urn:in" and the output body literal in "urn:out". Because the
    // two sides differ in both use and namespace, a reader that mixed them up would fail the
    // checks. The types go before the messages that refer to them.
    return std::string(kHead) + types + "<message name=\"opIn\">" + inParts + "</message><message name=\"opOut\">" +
           outParts +
           "</message><portType name=\"PT\"><operation name=\"op\"><documentation>adds</documentation>"
           "<input message=\"tns:opIn\"/><output message=\"tns:opOut\"/></operation></portType>"
           "<binding name=\"B\" type=\"tns:PT\">" +
           bindingHead + "<operation name=\"op\">" + opHead +
           "<input><soap:body use=\"encoded\" namespace=\"urn:in\"/></input>"
           "<output><soap:body use=\"literal\" namespace=\"urn:out\"/></output></operation></binding>" +
           Service() + "</definitions>";
}

// The style given here is what an operation gets when its own soap:operation names none.
const std::string kRpc = "<soap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>";

// Holds the analyzer for as long as the test looks at the model. Pointers taken from Definition()
// or Op() are reached through it, so keep the Read in scope while using them.
struct Read {
    WSDLAnalyzer analyzer;
    explicit Read(const std::string& text)
    {
        // Setting the source and parsing both happen inside the constructor, so a temporary string
        // passed as the text is still alive while it is read.
        analyzer.SetSource(text.data(), text.size());
        analyzer.Parse();
    }
    WSDL_OperationInfo* Op() const
    {
        // Null both when the document was refused and when no operation "op" is offered, so tests
        // check the result before using it.
        return analyzer.Definition() ? analyzer.Definition()->FindOperationInfo("op") : nullptr;
    }
};

std::string Types(WsdlArgumentList& parts)
{
    std::string out;
    // First and Next take no position, so the list itself keeps the place of the walk; do not
    // start a second walk over the same list inside this one. A part without a type prints as
    // "a=;".
    for (WSDL_ArgumentInfo* p = parts.First(); p != nullptr; p = parts.Next())
        out += p->name + "=" + p->type + ";";
    return out;
}

TEST(WsdlReader, ServicesPortsBindingsAndOperations)
{
    Read r(Document("<part name=\"a\" type=\"xsd:int\"/><part name=\"b\" type=\"xsd:string\"/>",
                    "<part name=\"r\" type=\"xsd:string\"/>", kRpc));
    ASSERT_EQ(r.analyzer.GetStatus(), WSDLAnalyzer::kAnalysed);
    WSDL_Definition& def = *r.analyzer.Definition();
    WSDL_Service* s = def.FirstService();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "S");
    EXPECT_EQ(s->documentation, "the service");
    WSDL_Port* port = s->FirstPort();
    ASSERT_NE(port, nullptr);
    // The text says "tns:B"; the model keeps the name without its prefix, and FindBinding takes it
    // in that form.
    EXPECT_EQ(port->bindingName, "B");
    EXPECT_EQ(port->address, "http://127.0.0.1:9/s");
    WSDL_Binding* b = def.FindBinding("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->portTypeName, "PT");
    EXPECT_EQ(b->notOverHttp, 0);
    WSDL_OperationInfo* op = r.Op();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->SoapAction(), "urn:t#op");
    // The operation in this document has no style of its own, so rpc comes from the binding.
    EXPECT_EQ(op->StyleCode(), kWsdlStyleRpc);
    EXPECT_EQ(op->InputNamespace(), "urn:in");
    EXPECT_EQ(op->operation->inputUse, kWsdlUseEncoded);
    EXPECT_EQ(op->operation->outputUse, kWsdlUseLiteral);
    EXPECT_EQ(op->Documentation(), "adds");
    EXPECT_EQ(op->inputMessageName, "opIn");
    EXPECT_EQ(op->outputMessageName, "opOut");
    EXPECT_EQ(op->complexParts, 0);
    // The prefix bound to the XML Schema namespace is dropped: "xsd:int" becomes "int". The parts
    // keep the order of the message.
    EXPECT_EQ(Types(op->inputParts), "a=int;b=string;");
    EXPECT_EQ(Types(op->outputParts), "r=string;");
    EXPECT_EQ(op->PortAddress(), "http://127.0.0.1:9/s");
}

TEST(WsdlReader, StylesOfBindingsAndOperations)
{
    const std::string part = "<part name=\"a\" type=\"xsd:int\"/>";
    // An operation's own style wins over the binding's, and "doc" counts as document. An unknown
    // value such as "odd" falls back to the binding, here rpc. When neither names a style the code
    // is kWsdlStyleUnknown.
    struct Case {
        const char* what;
        std::string bindingHead;
        std::string opHead;
        int32_t style;
    } cases[] = {
        { "document binding, operation without style", "<soap:binding style=\"document\"/>",
          "<soap:operation soapAction=\"x\"/>", kWsdlStyleDocument },
        { "rpc binding, document operation", kRpc, "<soap:operation style=\"document\"/>", kWsdlStyleDocument },
        { "document binding, \"doc\" operation", "<soap:binding style=\"document\"/>",
          "<soap:operation style=\"doc\"/>", kWsdlStyleDocument },
        { "rpc binding, unknown operation style", kRpc, "<soap:operation style=\"odd\"/>", kWsdlStyleRpc },
        { "binding without style", "<soap:binding/>", "<soap:operation/>", kWsdlStyleUnknown },
    };
    for (const Case& c : cases) {
        Read r(Document(part, part, c.bindingHead, c.opHead));
        // A failed ASSERT leaves the whole test, which protects the dereference below but also
        // means that later cases do not run.
        ASSERT_NE(r.Op(), nullptr) << c.what;
        EXPECT_EQ(r.Op()->StyleCode(), c.style) << c.what;
    }
}

TEST(WsdlReader, ABindingOfSoap12OnlyOffersNoOperations)
{
    const std::string part = "<part name=\"a\" type=\"xsd:int\"/>";
    // kHead declares no soap12 prefix, so each of the two elements declares it for itself.
    Read r(Document(part, part, "<soap12:binding xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" style=\"rpc\"/>",
                    "<soap12:operation xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\"/>"));
    ASSERT_EQ(r.analyzer.GetStatus(), WSDLAnalyzer::kAnalysed);
    // The binding is still in the model and the document counts as analysed; what is missing is
    // its operations, and therefore Op() finds nothing.
    EXPECT_EQ(r.analyzer.Definition()->FindBinding("B")->operations.Size(), 0u);
    EXPECT_EQ(r.Op(), nullptr);
}

TEST(WsdlReader, PartTypesByTheirPrefixes)
{
    // ArrayOfText is a SOAP-encoded array of xsd:string and ArrayOfThing one of tns:Thing. Thing
    // has no declaration in this schema. The same types go into each case of the loop.
    const std::string stringArray =
        "<types><xsd:schema targetNamespace=\"urn:t\"><xsd:complexType name=\"ArrayOfText\"><xsd:complexContent>"
        "<xsd:restriction base=\"SOAP-ENC:Array\"><xsd:attribute ref=\"SOAP-ENC:arrayType\" "
        "wsdl:arrayType=\"xsd:string[]\"/></xsd:restriction></xsd:complexContent></xsd:complexType>"
        "<xsd:complexType name=\"ArrayOfThing\"><xsd:complexContent><xsd:restriction base=\"SOAP-ENC:Array\">"
        "<xsd:attribute ref=\"SOAP-ENC:arrayType\" wsdl:arrayType=\"tns:Thing[]\"/></xsd:restriction>"
        "</xsd:complexContent></xsd:complexType></xsd:schema></types>";
    // The style and the complex mark belong to the operation, not to one part. Once a part is
    // complex, the parts after it lose their type too, while earlier ones keep theirs: Thing then
    // string gives "a=;b=;", string then Thing gives "b=string;a=;". A prefix declared on the part
    // alone leaves the type empty and sets the mark, yet the style stays plain rpc.
    struct Case {
        const char* what;
        std::string parts;
        const char* types;
        int32_t style;
        uint8_t complex;
    } cases[] = {
        { "xsd declared on the root", "<part name=\"a\" type=\"xsd:int\"/>", "a=int;", kWsdlStyleRpc, 0 },
        { "a prefix declared only on the message",
          "<part xmlns:q=\"http://www.w3.org/2001/XMLSchema\" name=\"a\" type=\"q:int\"/>", "a=;",
          kWsdlStyleRpc, 1 },
        { "SOAP-encoded array of strings", "<part name=\"a\" type=\"tns:ArrayOfText\"/>", "a=ArrayOfString;",
          kWsdlStyleRpc, 0 },
        { "array of a complex type", "<part name=\"a\" type=\"tns:ArrayOfThing\"/>", "a=;", kWsdlStyleRpcComplexInput,
          1 },
        { "a complex part makes the next plain part complex",
          "<part name=\"a\" type=\"tns:Thing\"/><part name=\"b\" type=\"xsd:string\"/>", "a=;b=;",
          kWsdlStyleRpcComplexInput, 1 },
        { "a plain part before a complex one stays", "<part name=\"b\" type=\"xsd:string\"/><part name=\"a\" type=\"tns:Thing\"/>",
          "b=string;a=;", kWsdlStyleRpcComplexInput, 1 },
        { "a type without prefix and an element part stay",
          "<part name=\"a\" type=\"int\"/><part name=\"e\" element=\"tns:Req\"/>", "a=int;e=;", kWsdlStyleRpc, 0 },
    };
    for (const Case& c : cases) {
        // The output part is a plain int in each case, so a change of style can come from the
        // input side alone.
        Read r(Document(c.parts, "<part name=\"r\" type=\"xsd:int\"/>", kRpc,
                        "<soap:operation soapAction=\"\"/>", stringArray));
        ASSERT_NE(r.Op(), nullptr) << c.what;
        EXPECT_EQ(Types(r.Op()->inputParts), c.types) << c.what;
        EXPECT_EQ(r.Op()->StyleCode(), c.style) << c.what;
        EXPECT_EQ(r.Op()->complexParts, c.complex) << c.what;
    }
    // Complex parts on both sides make both marks; an element part keeps its element.
    Read both(Document("<part name=\"a\" type=\"tns:Thing\"/><part name=\"e\" element=\"tns:Req\"/>",
                       "<part name=\"r\" type=\"tns:Thing\"/>", kRpc));
    ASSERT_NE(both.Op(), nullptr);
    EXPECT_EQ(both.Op()->StyleCode(), kWsdlStyleRpcComplexBoth);
    // At counts from zero, so this is the second part. "tns:Req" is kept as "Req", even though the
    // complex part before it lost its type.
    EXPECT_EQ(both.Op()->inputParts.At(1)->element, "Req");
}

TEST(WsdlReader, AnOperationReachedThroughTwoPortsIsMarkedOnce)
{
    std::string text = Document("<part name=\"a\" type=\"tns:Thing\"/>", "<part name=\"r\" type=\"xsd:int\"/>", kRpc);
    // Replacing zero characters inserts the second port just before the end of the service. It
    // names the same binding as the first port but has another address.
    text.replace(text.find("</service>"), 0,
                 "<port name=\"P2\" binding=\"tns:B\"><soap:address location=\"http://127.0.0.1:9/t\"/></port>");
    Read r(text);
    WSDL_Service* s = r.analyzer.Definition()->FirstService();
    // One operation reached through two ports gives two entries, each with the address of its own
    // port.
    ASSERT_EQ(s->operationInfos.Size(), 2u);
    EXPECT_EQ(s->operationInfos.At(1)->PortAddress(), "http://127.0.0.1:9/t");
    // Both entries lead to the one operation of binding B, so its style must come out as it would
    // with a single port.
    EXPECT_EQ(r.Op()->StyleCode(), kWsdlStyleRpcComplexInput);
}

TEST(WsdlReader, ABindingBeforeItsPortTypeStillFindsItsMessages)
{
    std::string text = Document("<part name=\"a\" type=\"xsd:int\"/>", "<part name=\"r\" type=\"xsd:int\"/>", kRpc);
    const size_t pt = text.find("<portType");
    // "</portType>" is 11 characters long, so ptEnd lies just past the closing tag and the whole
    // element is cut out.
    const size_t ptEnd = text.find("</portType>") + 11;
    const std::string portType = text.substr(pt, ptEnd - pt);
    text.erase(pt, ptEnd - pt);
    text.replace(text.find("</definitions>"), 0, portType);
    // Confirms that the move worked; without it the test could pass on a document still in the
    // usual order.
    ASSERT_LT(text.find("<binding"), text.find("<portType"));
    Read r(text);
    ASSERT_NE(r.Op(), nullptr);
    // The binding names only the operation. Its parts and documentation are reached through the
    // port type, which here comes last in the text.
    EXPECT_EQ(Types(r.Op()->inputParts), "a=int;");
    EXPECT_EQ(r.Op()->Documentation(), "adds");
}

TEST(WsdlReader, TheTypeTreeFlattensIntoPaths)
{
    // The prefix "s" is declared on the schema element and not on the root, and "s:int" must still
    // resolve to int. Staff extends Person and also holds one, which covers inherited and nested
    // fields together.
    const std::string types =
        "<types><xsd:schema targetNamespace=\"urn:t\" xmlns:s=\"http://www.w3.org/2001/XMLSchema\">"
        "<xsd:complexType name=\"Person\"><xsd:sequence><xsd:element name=\"name\" type=\"xsd:string\"/>"
        "<xsd:element name=\"age\" type=\"s:int\"/></xsd:sequence></xsd:complexType>"
        "<xsd:complexType name=\"Staff\"><xsd:complexContent><xsd:extension base=\"tns:Person\"><xsd:sequence>"
        "<xsd:element name=\"boss\" type=\"tns:Person\"/><xsd:element name=\"code\" type=\"tns:Code\"/>"
        "</xsd:sequence></xsd:extension></xsd:complexContent></xsd:complexType>"
        "<xsd:simpleType name=\"Code\"><xsd:restriction base=\"xsd:token\"/></xsd:simpleType>"
        "<xsd:element name=\"Add\"><xsd:complexType><xsd:sequence><xsd:element name=\"a\" type=\"xsd:int\"/>"
        "<xsd:any/></xsd:sequence></xsd:complexType></xsd:element>"
        "<xsd:complexType name=\"Node\"><xsd:sequence><xsd:element name=\"next\" type=\"tns:Node\"/>"
        "</xsd:sequence></xsd:complexType></xsd:schema></types>";
    Read r(Document("<part name=\"a\" type=\"xsd:int\"/>", "<part name=\"r\" type=\"xsd:int\"/>", kRpc,
                    "<soap:operation/>", types));
    XML_Schema_Analyzer* schema = r.analyzer.Definition()->SchemaAnalyzer();
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->GetTargetNamespace(), "urn:t");
    // Names are accepted with or without a prefix. Staff lists the inherited name and age first,
    // then opens boss into two paths; code takes the base of its simple type, with the prefix
    // kept. Add is an element, so its own name starts the path. An unknown type comes back as a
    // single part with an empty name and the type as it was asked for.
    struct Case {
        const char* type;
        const char* parts;
    } cases[] = {
        { "tns:Person", "/name=string;/age=int;" },
        { "Staff", "/name=string;/age=int;/boss/name=string;/boss/age=int;/code=xsd:token;" },
        { "Add", "/Add/a=int;" },
        { "tns:Unknown", "=tns:Unknown;" },
        // A type that holds itself ends at its first repetition.
        { "Node", "/next=Node;" },
    };
    for (const Case& c : cases) {
        auto parts = schema->AnalyzeTypeTree(c.type);
        EXPECT_EQ(Types(*parts), c.parts) << c.type;
    }
    // The xsd:any inside Add gives no path of its own, as the expected "/Add/a=int;" shows; this
    // flag is where it can be seen.
    EXPECT_TRUE(schema->SawAny());
}

TEST(WsdlReader, DocumentsItDoesNotRead)
{
    // Text that does not parse and text with a document type both give kNoDocument, even when the
    // entity is declared inside the document itself. Well-formed XML with another root is told
    // apart as kNotDefinitions.
    struct Case {
        const char* what;
        std::string text;
        int32_t status;
    } cases[] = {
        { "empty", "", WSDLAnalyzer::kNoDocument },
        { "not XML", "definitions", WSDLAnalyzer::kNoDocument },
        { "cut short", std::string(kHead) + "<service name=\"S\">", WSDLAnalyzer::kNoDocument },
        { "another root", "<?xml version=\"1.0\"?><html><body/></html>", WSDLAnalyzer::kNotDefinitions },
        { "a document type",
          "<?xml version=\"1.0\"?><!DOCTYPE definitions [<!ENTITY e \"x\">]>" + std::string(kHead) +
              "<service name=\"&e;\"/></definitions>",
          WSDLAnalyzer::kNoDocument },
        { "an outside entity",
          "<?xml version=\"1.0\"?><!DOCTYPE definitions [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
              std::string(kHead) + "<service name=\"&e;\"/></definitions>",
          WSDLAnalyzer::kNoDocument },
    };
    for (const Case& c : cases) {
        Read r(c.text);
        EXPECT_EQ(r.analyzer.GetStatus(), c.status) << c.what;
        // None of the cases listed expects kAnalysed, so each one also checks that a refused
        // document leaves no model behind.
        if (c.status != WSDLAnalyzer::kAnalysed) {
            EXPECT_EQ(r.analyzer.Definition(), nullptr) << c.what;
        }
    }
}

TEST(WsdlReader, NoServiceIsToldAndLeavesTheModelEmpty)
{
    xmltest::ProgramResources resources;
    DialogScript().Reset();
    // The answer to the dialog must be queued before Read is constructed, because the parsing, and
    // with it the message, happens in that constructor.
    DialogScript().Push(DialogScriptStep::Form("attention", {}, "bOK"));
    Read r(std::string(kHead) + "<binding name=\"B\" type=\"tns:PT\">" + kRpc + "</binding></definitions>");
    Str255 unreadable = {};
    // The expected message is looked up by its list and index instead of being spelled out, so the
    // test follows the program's own text. A Str255 holds its length in byte 0 and its characters
    // from byte 1, hence the unreadable + 1 below.
    GetIndexedString(unreadable, 94, 9);
    // An empty string would make the comparison below prove very little.
    ASSERT_GT(unreadable[0], 0);
    EXPECT_EQ(DialogScript().LastFormName(), "attention");
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"),
              std::string(reinterpret_cast<const char*>(unreadable + 1), unreadable[0]));
    // The name and variables of the last form are read above, before the script is cleared for
    // later tests.
    DialogScript().Reset();
    // A missing service is reported to the user but is not a refusal: the status is still
    // kAnalysed and a definition exists.
    EXPECT_EQ(r.analyzer.GetStatus(), WSDLAnalyzer::kAnalysed);
    ASSERT_NE(r.analyzer.Definition(), nullptr);
    EXPECT_EQ(r.analyzer.Definition()->FirstService(), nullptr);
    // The text does contain binding "B", yet without a service it does not reach the model.
    EXPECT_EQ(r.analyzer.Definition()->bindings.Size(), 0u);
}

TEST(WsdlReader, TheWsdlOfARealGsoapService)
{
#ifndef SEVENQ_SOAP_CALC_WSDL
    // Without the path macro the test fails instead of being skipped, so a setup lacking the gSOAP
    // service is noticed.
    FAIL() << "the gSOAP test service was not built: scripts/setup installs gsoap and libgsoap-dev";
#else
    std::ifstream in(SEVENQ_SOAP_CALC_WSDL, std::ios::binary);
    // Stops here if the file cannot be opened, so that a wrong path is not mistaken for a parsing
    // error.
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    Read r(text.str());
    ASSERT_EQ(r.analyzer.GetStatus(), WSDLAnalyzer::kAnalysed);
    WSDL_Service* s = r.analyzer.Definition()->FirstService();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "calc");
    std::string names;
    // The service keeps the place of this walk, as the part lists do. The joined string checks the
    // number and order of the operations as well as their names.
    for (WSDL_OperationInfo* op = s->FirstOperationInfo(); op != nullptr; op = s->NextOperationInfo())
        names += op->OperationName() + ";";
    EXPECT_EQ(names, "add;echo;fail;");
    // This overload names the service as well as the operation.
    WSDL_OperationInfo* add = r.analyzer.Definition()->FindOperationInfo("calc", "add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->StyleCode(), kWsdlStyleRpc);
    EXPECT_EQ(add->InputNamespace(), "urn:calc");
    EXPECT_EQ(add->PortAddress(), "http://127.0.0.1/calc");
    EXPECT_EQ(Types(add->inputParts), "a=int;b=int;");
    EXPECT_EQ(Types(add->outputParts), "result=int;");
    EXPECT_EQ(add->Documentation(), "Service definition of function ns__add");
#endif
}

} // namespace
