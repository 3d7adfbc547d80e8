/*
 * Answers a SOAP request by running the published method it names and writing an envelope back.
 * HandleSoapRequest reads and parses the body and settles the early refusals, DispatchSoapCall
 * finds and runs the method and picks the kind of answer, and WriteSoapResponse or WriteSoapFault
 * writes it. The current WebProcess and VWebContext carry the state between them. Faults are
 * placed in the process's output buffer, while a successful response is sent straight from a
 * buffer chain. Either body is converted to UTF-8 before its length goes into the head.
 */
#include "net/transport/SoapServer.h"

#include "app/Scheduler.h"
#include "host/Base64.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "net/services/WebHandlerServices.h"
#include "net/services/WebServerServices.h"
#include "net/transport/HttpResponseHead.h"
#include "net/transport/NetBufferPool.h"
#include "net/transport/ProcInfo.h"
#include "net/transport/SoapMessageParser.h"
#include "net/transport/Wsdl.h"
#include "net/transport/XsdText.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebMethods.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// Both openings announce UTF-8, so a body that starts with one must pass through ConvertToUtf8.
// They leave the Envelope open for the writer to close.
constexpr const char* kEnvelope12 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "SOAP-ENV:encodingStyle=\"http://www.w3.org/2003/05/soap-encoding\">\n";
constexpr const char* kEnvelope11 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<SOAP-ENV:Envelope "
    "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";

bool StartsNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

std::string Escaped(const std::string& text)
{
    TextBuffer b = {};
    TextBufferInit(&b, false, false);
    TextBufferAppendEscaped(&b, text.data(), int32_t(text.size()));
    std::string out = b.handle ? std::string(*b.handle, size_t(b.length)) : std::string();
    FreeTextBuffer(&b);
    return out;
}

// The envelope's pieces into the chain: text to convert, Base64 as it is.
struct ResponseWriter {
    // text is the chain's segment now being filled. The first failure stays in error and makes
    // later writes do nothing, so a builder can test error once at the end. NewText must succeed
    // before anything else is called.
    Net_BufferPool& chain;
    TextBuffer* text = nullptr;
    OSErr error = noErr;

    bool NewText()
    {
        text = chain.AddTextSegment(true);
        if (text == nullptr)
            error = memFullErr;
        return text != nullptr;
    }
    void Raw(const std::string& s)
    {
        if (error == noErr && !s.empty() && TextBufferAppend(text, s.data(), int32_t(s.size())) != noErr)
            error = memFullErr;
    }
    void Escape(const std::string& s) { Raw(Escaped(s)); }
    // Puts the bytes in a segment of their own marked kSegmentAsIs, so the conversion leaves them
    // alone. The new text segment keeps the order: text added to the old one would come out before
    // these bytes.
    void Final(const std::string& bytes)
    {
        if (error != noErr || bytes.empty())
            return;
        void* block = TbPtrNew(int32_t(bytes.size()));
        if (block == nullptr) {
            error = memFullErr;
            return;
        }
        std::memcpy(block, bytes.data(), bytes.size());
        if (!chain.AddDataSegment(block, int32_t(bytes.size()), kSegmentAsIs, false, nullptr)) {
            error = memFullErr;
            return;
        }
        NewText();
    }
};

const char* TypeName(uint8_t type, uint8_t declared)
{
    const char* name = XsdTypeName(type, declared);
    return name ? name : "string";
}

// Codes 21 and 22 are tested apart from the range; 22 is what XsdTypeFromName gives for a boolean
// array.
bool SoapArray(uint8_t type) { return (type >= kLvRealArray && type <= kLvTextArray) || type == 21 || type == 22; }

std::string ArrayItems(const LanguageValue& array, const std::string& prefix, bool documentForm)
{
    std::string out;
    const int32_t count = std::max(array.ArrayCount(), 0);
    for (int32_t i = 1; i <= count; ++i) {
        LanguageValueRecord item;
        GetArrayElement(array, i, -1, true, item);
        // The document form repeats one tag, "ns1:item" when there is a namespace; the RPC form
        // numbers them item1, item2 and so on.
        const std::string tag = documentForm ? prefix + "item" : "item" + std::to_string(i);
        out += "<" + tag + ">" + Escaped(XsdTextOf(item)) + "</" + tag + ">\n";
        ClearValue(item);
        // A long array lets the other processes run.
        if (count > 100)
            YieldIfSliceOver();
    }
    return out;
}

} // namespace

std::string SoapFaultText(bool v12, int16_t kind, const std::string& message)
{
    static const char* const k11[] = { "VersionMismatch", "MustUnderstand", "Client", "Server" };
    static const char* const k12[] = { "VersionMismatch", "MustUnderstand", "Sender", "Receiver" };
    // Kinds 1 to 3 map to entries 0 to 2. Any other value, including 0 and
    // kSoapFaultUnknownEncoding (5), falls to entry 3, Server or Receiver, so the index stays in
    // range whatever kind a method left.
    const int index = kind >= 1 && kind <= 3 ? kind - 1 : 3;
    const std::string text = Escaped(message.empty() ? std::string("Undefined error.") : message);
    std::string out = v12 ? kEnvelope12 : kEnvelope11;
    out += "<SOAP-ENV:Body>\n\t<SOAP-ENV:Fault>\n";
    if (v12) {
        out += "\t\t<SOAP-ENV:Code>\n\t\t\t<SOAP-ENV:Value>SOAP-ENV:";
        out += k12[index];
        out += "</SOAP-ENV:Value>\n\t\t</SOAP-ENV:Code>\n\t\t<SOAP-ENV:Reason>" + text + "</SOAP-ENV:Reason>\n";
    } else {
        out += "\t\t<faultcode>SOAP-ENV:";
        out += k11[index];
        out += "</faultcode>\n\t\t<faultstring>" + text + "</faultstring>\n";
    }
    out += "\t</SOAP-ENV:Fault>\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>";
    return out;
}

// Replaces what the process has in its output with a 500 answer. A null request gets the 1.1 form.
// If the body cannot be built or converted, the output is left as it was.
void WriteSoapFault(const SOAP_Handlers* request, int16_t kind, const std::string& message, WebLogEntry* log)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return;
    Net_BufferPool chain;
    TextBuffer* body = chain.AddTextSegment(true);
    const std::string text = SoapFaultText(request != nullptr && request->version == 1, kind, message);
    if (body == nullptr || TextBufferAppend(body, text.data(), int32_t(text.size())) != noErr ||
        chain.ConvertToUtf8() != noErr)
        return;
    TextBuffer& out = web->output;
    // Cleared only now that the body is ready. The head needs the length after conversion, because
    // an accented letter grows from one byte in Mac Roman to two or more in UTF-8.
    out.length = 0;
    WriteResponseHead(&out, 0, 500, nullptr, chain.TotalLength(), nullptr, nullptr, log);
    int32_t length = 0;
    for (const void* p = chain.First(length); p; p = chain.Next(length))
        TextBufferAppend(&out, p, length);
}

// Appends the body after whatever the chain already holds and converts it last. Among arguments
// with direction 1, index 0 is the method's own result, taken from run, and a negative index is a
// process variable; positive indexes are skipped. After an error the chain may hold a partial body
// and must not be sent.
OSErr BuildSoapResponse(Net_BufferPool& chain, const SOAP_Handlers& request, ProcInfoCell& cell,
                        const WebMethodRun& run, bool documentForm)
{
    ResponseWriter w { chain };
    if (!w.NewText())
        return w.error;
    const bool v12 = request.version == 1;
    const bool prefixed = !request.methodNamespace.empty();
    // Literal elements go in the method's namespace; without one they carry no prefix.
    const std::string p = prefixed ? "ns1:" : "";
    w.Raw(v12 ? kEnvelope12 : kEnvelope11);
    w.Raw("<SOAP-ENV:Body>\n");
    w.Raw("<" + p);
    w.Escape(cell.Name());
    w.Raw("Response");
    if (prefixed) {
        w.Raw(" xmlns:ns1=\"");
        w.Escape(request.methodNamespace);
        w.Raw("\"");
    }
    w.Raw(">\n");
    bool resultDeclared = false;
    // Looks ahead because the 1.2 RPC form must know whether to name the declared result or the
    // first output it writes.
    for (int32_t i = 0; i < cell.ArgumentCount(); ++i) {
        const ProcInfoArgument* a = cell.ArgumentAt(i);
        if (a->direction == 1 && a->index == 0)
            resultDeclared = true;
    }
    bool rpcResultWritten = false;
    std::vector<std::string> references;
    for (int32_t i = 0; i < cell.ArgumentCount(); ++i) {
        ProcInfoArgument* a = cell.ArgumentAt(i);
        if (a->direction != 1 || a->index > 0)
            continue;
        const std::string name = a->GetPublishedName().value_or("res1");
        const std::string escapedName = Escaped(name);
        LanguageValueRecord value;
        bool fetched = false;
        VariableRef ref;
        uint8_t type = run.type;
        std::string text = run.text;
        if (a->index < 0 || (a->index == 0 && run.type == kLvPointer && !run.text.empty())) {
            // A process variable, or the variable a pointer result points to.
            const bool pointed = a->index == 0;
            const std::string variable = pointed ? run.text : a->GetVariableName().value_or("");
            // A Str31 holds a length byte and at most 31 characters, so a variable name of 40 is
            // cut to 31.
            Str31 pascal = {};
            pascal[0] = uint8_t(std::min<size_t>(variable.size(), 31));
            std::memcpy(pascal + 1, variable.data(), pascal[0]);
            ref = MakeVariableRef(pascal, -1, pointed && run.pointerScope ? run.pointerScope : uint8_t(kScopeProcess), 0);
            GetVariableRefValue(ref, value);
            // From here the value must go through ReleaseFetchedValue. The array branch and the
            // plain branch each do it once, after the text has been copied out.
            fetched = true;
            type = value.type;
        }
        if (fetched && SoapArray(type)) {
            if (documentForm) {
                w.Raw("\t<" + p + escapedName + ">");
                w.Raw(ArrayItems(value, p, true));
                w.Raw("\t</" + p + escapedName + ">");
            } else {
                // The RPC form writes a link here and keeps the array for after the Response
                // element. The first array gets href "#ref-1" and id "ref-1", and with three items
                // its arrayType ends in "[3]". The message parser resolves this same layout.
                const std::string k = std::to_string(references.size() + 1);
                w.Raw("\t<" + escapedName + " href=\"#ref-" + k + "\"/>");
                references.push_back("<SOAP-ENC:Array id=\"ref-" + k + "\" SOAP-ENC:arrayType=\"xsd:" +
                                     TypeName(type, 0) + "[" + std::to_string(std::max(value.ArrayCount(), 0)) +
                                     "]\">" + ArrayItems(value, "", false) + "</SOAP-ENC:Array>");
            }
            ReleaseFetchedValue(ref, value);
            continue;
        }
        if (fetched) {
            text = type == kLvUndefined ? std::string() : XsdTextOf(value);
            ReleaseFetchedValue(ref, value);
        }
        // A blob goes out as Base64 unless the argument is declared as text; then its bytes are
        // escaped and written like any other text.
        const bool base64 = type == kLvBlob && a->type != kLvText;
        if (documentForm) {
            w.Raw("\t<" + p + escapedName + ">");
        } else {
            // SOAP 1.2 RPC names the return value in an rpc:result element. It is written once,
            // just before the value it names: the declared result, or the first output that is not
            // an array when none is declared.
            if (v12 && !rpcResultWritten && (a->index == 0 || !resultDeclared)) {
                w.Raw("\t<rpc:result xmlns:rpc=\"http://www.w3.org/2003/05/soap-rpc\">" + escapedName +
                      "</rpc:result>\n");
                rpcResultWritten = true;
            }
            w.Raw("\t<" + escapedName + " xsi:type=\"xsd:" + TypeName(type, a->type) + "\">");
        }
        if (base64)
            w.Final(HostEncodeBase64(text));
        else
            w.Escape(text);
        w.Raw("</" + (documentForm ? p : std::string()) + escapedName + ">\n");
    }
    w.Raw("</" + p);
    w.Escape(cell.Name());
    w.Raw("Response>\n");
    // The arrays set aside above become siblings of the Response element in the Body, where the
    // hrefs find them by id.
    for (const std::string& r : references)
        w.Raw(r);
    w.Raw("</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>");
    if (w.error == noErr)
        w.error = chain.ConvertToUtf8();
    return w.error;
}

void WriteSoapResponse(const SOAP_Handlers& request, ProcInfoCell& cell, const WebMethodRun& run, WebLogEntry* log)
{
    WebProcess* web = CurrentWebProcess();
    VWebContext* cx = CurrentWebContext();
    if (web == nullptr || cx == nullptr || web->responseSent)
        return;
    // The URL alone chooses the form: one starting with /7QSOAP/DOC, in any letter case, gets
    // literal elements; others get the RPC form with xsi:type.
    const bool documentForm = StartsNoCase(HandleBytes(cx->GetFullURL()), "/7QSOAP/DOC");
    Net_BufferPool chain;
    // Added first so the head precedes the body in the chain, but filled last because it needs the
    // body's length. TotalLength must be read while this segment is still empty, or the head's own
    // bytes would be counted.
    TextBuffer* head = chain.AddTextSegment(false);
    if (head == nullptr || BuildSoapResponse(chain, request, cell, run, documentForm) != noErr) {
        WriteSoapFault(&request, kSoapFaultServer, "Out Of Memory.", log);
        return;
    }
    const int32_t bodyLength = chain.TotalLength();
    WriteResponseHead(head, 0, 200, "OK", bodyLength, nullptr, nullptr, log);
    chain.SendSegments([](const void* data, int32_t length) { return SendRaw(data, length); });
    web->responseSent = 1;
}

void DispatchSoapCall(SOAP_Handlers& request, WebLogEntry* log)
{
    WebProcess* web = CurrentWebProcess();
    VWebContext* cx = CurrentWebContext();
    if (web == nullptr || cx == nullptr)
        return;
    if (request.methodName.empty()) {
        WriteSoapFault(&request, kSoapFaultClient, "Bad Request.", log);
        return;
    }
    ProcInfoManager* registry = TheProcInfoManager();
    ProcInfoCell* cell = registry ? registry->FindCellByName(request.methodName) : nullptr;
    if (cell == nullptr) {
        WriteSoapFault(&request, kSoapFaultClient, "No such function is published on this server.", log);
        return;
    }
    request.calledMethod = cell;
    // The request dies when HandleSoapRequest returns, so the process must not keep its pointer.
    // The destructor clears it on each way out, exceptions included. While it is set, the running
    // method can leave a fault in the request through SetReplyFault.
    struct Pending {
        WebProcess* web;
        ~Pending() { web->pendingSoap = nullptr; }
    } pending { web };
    web->pendingSoap = &request;
    // The path is built from the registered name, not from the URL the client sent.
    Handle path = HandleOfBytes("/7QSOAP/" + cell->Name());
    const WebMethodRun run = RunWebMethodFully(path, true);
    if (path)
        TbHandleDispose(path);
    if (web->refusal) {
        // A bare head: 403 when credentials came and were refused, else the challenge.
        const bool credentials = cx->GetUserName()[0] != 0 && cx->GetPassword()[0] != 0;
        web->output.length = 0;
        WriteResponseHead(&web->output, 0, credentials ? 403 : 401, nullptr, 0, nullptr, nullptr, log);
        return;
    }
    // The order sets the priority: failures of the run come before a fault the method asked for,
    // and that comes before its normal result. A method that leaves a fault and then stops on a
    // language error is answered with the error's message.
    if (!run.hasText) {
        WriteSoapFault(&request, kSoapFaultServer, "A problem occurred while calling the remote method.", log);
    } else if (run.languageError != 0) {
        WriteSoapFault(&request, kSoapFaultServer, run.message, log);
    } else if (run.status != 0 || run.result != 0) {
        WriteSoapFault(&request, kSoapFaultServer, run.text, log);
    } else if (request.GetReplyFaultKind() != 0) {
        WriteSoapFault(&request, request.GetReplyFaultKind(), HandleBytes(request.GetReplyFaultText()), log);
    } else {
        WriteSoapResponse(request, *cell, run, log);
    }
}

int32_t HandleSoapRequest()
{
    WebProcess* web = CurrentWebProcess();
    VWebContext* cx = CurrentWebContext();
    if (web == nullptr || cx == nullptr)
        return 0;
    WebLogEntry* log = &cx->log;
    const int32_t length = cx->contentLength;
    const int32_t maximum = MaxRequestSize();
    int32_t status = 0;
    std::string body;
    // Reads only lengths from 1 to maximum - 1. Others leave status at 0 and body empty, and the
    // tests further down answer them.
    if (length > 0 && length < maximum) {
        // The head is set aside while the body is read into a buffer of its own.
        TextBuffer kept = web->request;
        // kept is now the sole holder of the head's buffer. The temporary buffer must be freed
        // before kept is put back, and a return in between would lose the head.
        web->request = TextBuffer {};
        TextBufferInit(&web->request, false, false);
        status = ReadRequest(nullptr, length);
        if (web->request.handle && web->request.length > 0)
            body.assign(*web->request.handle, size_t(web->request.length));
        FreeTextBuffer(&web->request);
        web->request = kept;
        // Trailing NULs and white space go, so a body made only of them is answered as no XML.
        while (!body.empty() && (body.back() == '\0' || body.back() == '\r' || body.back() == '\n' ||
                                 body.back() == ' ' || body.back() == '\t'))
            body.pop_back();
        if (cx->body)
            TbHandleDispose(cx->body);
        cx->body = HandleOfBytes(body);
    }
    if (status == kWebBodiesFull) {
        // Nothing of it was read: the client comes back later; the connection closes.
        cx->keepAliveAsked = 0;
        if (gWebServerServices.SendErrorPage)
            gWebServerServices.SendErrorPage(kWebBusyPage);
        return 0;
    }
    if (status != 0) {
        WriteSoapFault(nullptr, kSoapFaultServer, "Connection Problem.", log);
        return 0;
    }
    // Comes before the empty test because an oversized body was not read and is empty too; in the
    // other order the client would be told that no XML was provided.
    if (length >= maximum) {
        WriteSoapFault(nullptr, kSoapFaultClient, "Request too big. Processing denied.", log);
        return 0;
    }
    if (length <= 0 || body.empty()) {
        WriteSoapFault(nullptr, kSoapFaultClient, "No XML was provided.", log);
        return 0;
    }
    // Keeps the parsed request alive until the answer is written, which pendingSoap relies on.
    std::unique_ptr<SOAP_Handlers> request(ParseSoapMessage(body.data(), int32_t(body.size())));
    if (!request) {
        WriteSoapFault(nullptr, kSoapFaultServer, "Out Of Memory.", log);
        return 0;
    }
    // The setting and the URL are checked after the parse, so these refusals can use the envelope
    // version the client sent.
    const std::string url = HandleBytes(cx->GetFullURL());
    if (request->errorFlag != kSoapNoError) {
        // A message that could not be read is answered in the 1.1 form.
        WriteSoapFault(nullptr, kSoapFaultClient, request->message, log);
    } else if (!TheWebSettings().soapAllowed) {
        WriteSoapFault(request.get(), kSoapFaultServer, "SOAP is not activated on this Server.", log);
    } else if (url.empty()) {
        WriteSoapFault(request.get(), kSoapFaultClient, "Bad Url.", log);
    } else if (!StartsNoCase(url, "/7QSOAP")) {
        WriteSoapFault(request.get(), kSoapFaultClient, "SOAP Urls must start with /7QSOAP", log);
    } else {
        DispatchSoapCall(*request, log);
    }
    return 0;
}

// The web server reaches this code through service slots, so this must run before SOAP requests or
// WSDL queries can be answered here.
void InstallSoapServer()
{
    gWebServerServices.HandleSoapRequest = [] { return HandleSoapRequest(); };
    gWebHandlerServices.SendWsdlDocument = [] { return WriteWsdl(); };
}
