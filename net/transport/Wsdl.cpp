/*
 * Builds the service description as one string and sends it as the answer to the current web
 * request. WriteWsdl picks the form from the request's path, gets the service location from
 * WsdlServiceAddress and passes both to WsdlDocumentText. That function asks the procedure
 * registry for the published methods and writes types, messages, port type, binding and service in
 * that order, each part referring by name to ones written before it. The text is then converted to
 * UTF-8, measured, and sent behind a head that states its length.
 */
#include "net/transport/Wsdl.h"

#include "language/runtime/LanguageValue.h"
#include "net/transport/HttpFormats.h"
#include "net/transport/HttpResponseHead.h"
#include "net/transport/NetBufferPool.h"
#include "net/transport/ProcInfo.h"
#include "net/transport/XsdText.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebMethods.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "support/text/TextBuffer.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// The escaped bytes are copied into the string before FreeTextBuffer releases the handle they lie
// in. A buffer that never got a handle gives an empty string.
std::string Escaped(const std::string& text)
{
    TextBuffer b = {};
    TextBufferInit(&b, false, false);
    TextBufferAppendEscaped(&b, text.data(), int32_t(text.size()));
    std::string out = b.handle ? std::string(*b.handle, size_t(b.length)) : std::string();
    FreeTextBuffer(&b);
    return out;
}

// The first byte is the length, so the bytes 3, 'a', 'b', 'c' give "abc" and a leading 0 gives an
// empty string.
std::string PText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

bool WsdlArray(uint8_t type) { return (type >= kLvRealArray && type <= kLvTextArray) || type == 21 || type == 22; }

// The row of the array-type table: 0 float, 1 int, 2 date, 3 boolean, 4 string.
int ArrayRow(uint8_t type)
{
    // Integer and long arrays share a row, and a type without a case here falls to the string row.
    // The result stays within 0 to 4, which the callers rely on to index kArrayNames and their own
    // flags.
    switch (type) {
    case kLvRealArray: return 0;
    case kLvIntegerArray:
    case kLvLongArray: return 1;
    case kLvDateArray: return 2;
    case 22: return 3;
    default: return 4;
    }
}
// Indexed by ArrayRow: the order here and the row numbers there have to change together.
const char* const kArrayNames[] = { "float", "int", "date", "boolean", "string" };

// An integer array becomes "tns:ArrayOfint", the very name WriteArrayTypeDefinition gives the
// type, so the reference resolves. A scalar without a schema name is published as xsd:string.
std::string TypeReference(uint8_t type)
{
    if (WsdlArray(type))
        return std::string("tns:ArrayOf") + kArrayNames[ArrayRow(type)];
    const char* name = XsdTypeName(type, 0);
    return std::string("xsd:") + (name ? name : "string");
}

// The registry keeps the position of this walk itself, and a negative index ends it. Collecting
// the cells first lets the document go over the same methods several times in the same order. The
// cells stay the registry's.
std::vector<ProcInfoCell*> WsdlCells(ProcInfoManager& registry)
{
    std::vector<ProcInfoCell*> cells;
    for (int32_t at = registry.FirstWsdlMethod(); at >= 0; at = registry.NextWsdlMethod())
        if (ProcInfoCell* cell = registry.CellAt(at))
            cells.push_back(cell);
    return cells;
}

// Direction 0 selects what the caller sends and 1 what comes back. The arguments keep their
// declared order and still belong to the cell.
std::vector<ProcInfoArgument*> Arguments(ProcInfoCell& cell, int32_t direction)
{
    std::vector<ProcInfoArgument*> out;
    for (int32_t i = 0; i < cell.ArgumentCount(); ++i)
        if (cell.ArgumentAt(i)->direction == direction)
            out.push_back(cell.ArgumentAt(i));
    return out;
}

// The Host header is the client's text and goes into the published location, so it has to consist
// of letters, digits, dots, hyphens, colons and square brackets. An empty one or one of more than
// 255 characters is refused, which sends WsdlServiceAddress to its fallback. The loop variable is
// unsigned because isalnum is undefined for negative values.
bool HostCharacters(const std::string& host)
{
    if (host.empty() || host.size() > 255)
        return false;
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

} // namespace

// The first call opens the schema and sets the flag; closing it is left to the caller, once its
// last definition is written. The namespace is inserted as it comes and must already be escaped.
void WriteArrayTypeDefinition(std::string& out, const std::string& n, const char* x, bool documentForm, bool& typesOpen)
{
    if (!typesOpen) {
        out += "<types><schema targetNamespace=\"" + n;
        out += documentForm ? "\" \t\t\telementFormDefault=\"qualified\" \t\t\txmlns=\"http://www.w3.org/2001/XMLSchema\" "
                              "\t\t\txmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">\n"
                            : "\"\t\t\txmlns=\"http://www.w3.org/2001/XMLSchema\"\t\t\txmlns:SOAP-ENC=\"http://"
                              "schemas.xmlsoap.org/soap/encoding/\">\n";
        typesOpen = true;
    }
    out += "<complexType name=\"ArrayOf";
    out += x;
    if (documentForm) {
        out += "\">\t\t\t\t\t\t\t\t\t <sequence>\t\t\t\t\t\t\t\t\t\t<element minOccurs=\"0\" maxOccurs=\"unbounded\" "
               "name=\"item\" nillable=\"true\" type=\"";
        out += x;
        out += "\"/>\t\t\t\t\t\t\t\t\t </sequence>\t\t\t\t\t\t\t\t</complexType>\n";
    } else {
        // For "int" the attribute reads wsdl:arrayType="xsd:int[]". The wsdl prefix is declared on
        // the spot because the document has that namespace as its default one, and a default
        // namespace does not apply to attributes.
        out += "\" xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">\t\t\t<complexContent>\t\t\t\t<restriction "
               "base=\"SOAP-ENC:Array\">\t\t\t\t\t<attribute ref=\"SOAP-ENC:arrayType\" wsdl:arrayType=\"xsd:";
        out += x;
        out += "[]\"/>\t\t\t\t</restriction>\t\t\t</complexContent>\t\t</complexType>\n";
    }
}

std::string WsdlDocumentText(bool documentForm, const std::string& address)
{
    const WebSettings& settings = TheWebSettings();
    // Service name and namespace are escaped once here and inserted unchanged from then on;
    // escaping them again would turn "&amp;" into "&amp;amp;".
    const std::string s = Escaped(PText(settings.soapServiceName));
    std::string n = Escaped(PText(settings.soapNamespace));
    if (n.empty())
        n = kWebDefaultNamespace;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!-- this WSDL file was automatically generated "
                      "by 7Q -->\n<definitions name=\"" +
                      s;
    out += "\" targetNamespace=\"" + n;
    out += "\" xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:http=\"http://schemas.xmlsoap.org/wsdl/http/\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:tns=\"" +
           n;
    out += "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    ProcInfoManager* registry = TheProcInfoManager();
    std::vector<ProcInfoCell*> cells;
    bool typesOpen = false;
    if (registry) {
        // This call has to come before TypeSet and Log are read. Errors do not stop the document:
        // they are put into it as a comment and the description goes on.
        if (registry->CollectWsdlTypes()) {
            // The log holds method names: no "--" of theirs may end the comment.
            std::string log = registry->Log();
            // The search resumes at the same place after a replacement, so runs are broken up as
            // well: "---" first becomes "- --" and then "- - -".
            for (size_t at = log.find("--"); at != std::string::npos; at = log.find("--", at))
                log.replace(at, 2, "- -");
            out += "<!--\nSome errors were encountered when generating the WSDL:\n" + log + "-->\n";
        }
        // One flag per row, not per type: integer and long arrays both map to "ArrayOfint", and
        // defining that name twice would make the schema invalid.
        bool written[5] = {};
        for (uint8_t type : registry->TypeSet()) {
            // The first undefined entry marks the end of the set.
            if (type == kLvUndefined)
                break;
            if (!WsdlArray(type) || written[ArrayRow(type)])
                continue;
            written[ArrayRow(type)] = true;
            WriteArrayTypeDefinition(out, n, kArrayNames[ArrayRow(type)], documentForm, typesOpen);
        }
        cells = WsdlCells(*registry);
    }
    if (documentForm) {
        // In the document form a message refers to one element that wraps its arguments. A method
        // Add gets the element "Add" for its inputs and "AddResponse" for its outputs. A direction
        // without arguments gets no element, and the message loop further down leaves out the part
        // under the same condition.
        for (int32_t direction : { 0, 1 }) {
            for (ProcInfoCell* cell : cells) {
                const std::vector<ProcInfoArgument*> arguments = Arguments(*cell, direction);
                if (arguments.empty())
                    continue;
                // Without array types nothing has opened the schema yet, so the first wrapping
                // element does it.
                if (!typesOpen) {
                    out += "<types><schema targetNamespace=\"" + n +
                           "\" elementFormDefault=\"qualified\" xmlns=\"http://www.w3.org/2001/XMLSchema\" "
                           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">\n";
                    typesOpen = true;
                }
                out += "<element name=\"" + Escaped(cell->Name()) + (direction ? "Response" : "") +
                       "\"> <complexType> <sequence>";
                for (ProcInfoArgument* a : arguments)
                    out += "<element minOccurs=\"1\" maxOccurs=\"1\" name=\"" +
                           Escaped(a->GetPublishedName().value_or("")) + "\" type=\"" + TypeReference(a->type) +
                           "\"/>\n";
                out += "</sequence></complexType></element>\n";
            }
        }
    }
    if (typesOpen)
        out += "</schema>\t\t\t\t\t\t\t\t\t </types>\n";
    // Both messages are written for a method even when it has no arguments in that direction,
    // since its operation in the port type names a request and a response.
    for (int32_t direction : { 0, 1 }) {
        for (ProcInfoCell* cell : cells) {
            const std::string name = Escaped(cell->Name());
            const std::vector<ProcInfoArgument*> arguments = Arguments(*cell, direction);
            out += "\t<message name=\"" + name + (direction ? "Response\">\n" : "Request\">\n");
            if (documentForm) {
                if (!arguments.empty())
                    out += std::string("\t\t<part name=\"") + (direction ? "SevenQ_ArgOut" : "SevenQ_ArgIn") +
                           "\" element=\"tns:" + name + (direction ? "Response" : "") + "\"/>\n";
            } else {
                for (ProcInfoArgument* a : arguments)
                    out += "\t\t<part name=\"" + Escaped(a->GetPublishedName().value_or("")) + "\" type=\"" +
                           TypeReference(a->type) + "\"/>\n";
            }
            out += "\t</message>\n";
        }
    }
    if (cells.empty()) {
        out += "<!-- Sorry, no methods have been published on this server -->\n";
    } else {
        // These names tie the rest together. A service "Calc" in the RPC form gets port type
        // "CalcRPC", binding "CalcBinding" and port "CalcPort"; changing one means changing the
        // places that refer to it.
        const char* form = documentForm ? "Document" : "RPC";
        out += "\t<portType name=\"" + s + form + "\">\n";
        for (ProcInfoCell* cell : cells) {
            const std::string name = Escaped(cell->Name());
            out += "\t\t<operation name=\"" + name + "\">\n\t\t\t<input message=\"tns:" + name +
                   "Request\"/>\n\t\t\t<output message=\"tns:" + name + "Response\"/>\n\t\t</operation>\n";
        }
        out += "\t</portType>\n";
        out += "\t<binding name=\"" + s + "Binding\" type=\"tns:" + s;
        out += documentForm ? "Document\" transport=\"http://schemas.xmlsoap.org/soap/http\">\n<soap:binding "
                              "transport=\"http://schemas.xmlsoap.org/soap/http\" style=\"document\" />\n"
                            : "RPC\">\n<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\" "
                              "style=\"rpc\" />\n";
        // Input and output are described alike, so the element is built once and inserted twice
        // per operation.
        const std::string body = documentForm
                                     ? "\t\t\t\t<soap:body use=\"literal\" namespace=\"" + n + "\"/>\n"
                                     : "\t\t\t\t<soap:body use=\"encoded\" namespace=\"" + n +
                                           "\" encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"/>\n";
        for (ProcInfoCell* cell : cells) {
            const std::string name = Escaped(cell->Name());
            out += "\t\t<operation name=\"" + name + "\">\n";
            const std::optional<std::string>& documentation = cell->GetDocumentation();
            out += "<documentation>" +
                   (documentation && !documentation->empty() ? Escaped(*documentation)
                                                             : std::string("no documentation is available")) +
                   "</documentation>\n";
            // For service "Calc" and method "Add" the action is "Calc#Add".
            out += "\t\t\t<soap:operation soapAction=\"" + s + "#" + name +
                   (documentForm ? "\" style=\"document\"/>\n" : "\"/>\n");
            out += "\t\t\t<input>\n" + body + "\t\t\t</input>\n\t\t\t<output>\n" + body;
            out += "\t\t\t</output>\n\t\t</operation>\n";
        }
        out += "\t</binding>\n";
        // The address arrives unescaped and is escaped here. The path added to it tells the two
        // forms apart when calls come in.
        out += "\t<service name=\"" + s + "\">\n\t\t<documentation></documentation>\n\t\t<port name=\"" + s +
               "Port\" binding=\"tns:" + s + "Binding\">\n\t\t\t<soap:address location=\"" + Escaped(address) +
               (documentForm ? "/7QSOAP/DOC\"/>\n" : "/7QSOAP/\"/>\n") + "\t\t</port>\n\t</service>\n";
    }
    out += "</definitions>\n";
    return out;
}

std::string WsdlServiceAddress(const std::string& host, bool secure, uint32_t serverAddress, int32_t port)
{
    std::string out = secure ? "https://" : "http://";
    const bool standard = port == 80 || port == 443 || port <= 0;
    if (HostCharacters(host)) {
        out += host;
        if (host.find(':') == std::string::npos && !standard && !secure)
            out += ":" + std::to_string(port);
        return out;
    }
    out += FormatIPv4(serverAddress);
    if (!standard)
        out += ":" + std::to_string(port);
    return out;
}

// Returns -43 when there is no current request and -108 when the text cannot be buffered or
// converted. In both cases nothing has been sent and responseSent is untouched.
int32_t WriteWsdl()
{
    WebProcess* web = CurrentWebProcess();
    VWebContext* cx = CurrentWebContext();
    if (web == nullptr || cx == nullptr)
        return -43;
    std::string url = HandleBytes(cx->GetFullURL());
    // The first 11 characters are compared without regard to case, so "/7qwsdl/doc?x=1" selects
    // the document form. A plain "/7QWSDL" is too short and gets the RPC form.
    const bool documentForm = url.size() >= 11 && strncasecmp(url.c_str(), "/7QWSDL/DOC", 11) == 0;
    std::string host;
    cx->GetHeader("Host", host);
    const WebServerState& server = TheWebServer();
    const int32_t port = server.listenPort > 0 ? server.listenPort : server.webPort;
    const std::string address = WsdlServiceAddress(host, cx->IsSecureConnection(), web->serverAddress, port);
    Net_BufferPool chain;
    // The head's segment is added first so that it goes out first, but it stays empty until the
    // length of the body is known.
    TextBuffer* head = chain.AddTextSegment(false);
    TextBuffer* body = chain.AddTextSegment(true);
    const std::string document = WsdlDocumentText(documentForm, address);
    if (head == nullptr || body == nullptr || TextBufferAppend(body, document.data(), int32_t(document.size())) != noErr ||
        chain.ConvertToUtf8() != noErr)
        return -108;
    // Measured after the conversion, which can lengthen the text, and while the head is still
    // empty. The number is therefore the body's size in bytes, as Content-Length requires.
    const int32_t length = chain.TotalLength();
    std::string lines = cx->version == kHttpVersion11 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.0 200 OK\r\n";
    char server_name[64];
    GetServerName(server_name, false);
    lines += std::string(server_name) + "\r\nPragma: no-cache\r\n";
    Str255 date;
    FormatHttpDate(date, kHttpDateNow);
    lines += "Date: " + PText(date) + "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(length) +
             "\r\n\r\n";
    TextBufferAppend(head, lines.data(), int32_t(lines.size()));
    cx->log.status = 200;
    // The log counts the body without the head.
    cx->log.bytesSent = length;
    chain.SendSegments([](const void* data, int32_t n) { return SendRaw(data, n); });
    web->responseSent = 1;
    return web->lastNetError;
}
