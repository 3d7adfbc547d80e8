// The state of one web connection process: VWebContext, the parsed request (method,
// version, path, query, fields, body, context marker, credentials), the response
// header and the streaming of the response, the log entry, and the little that
// outlives a request on the same connection (request count, secure answer).
//
// A connection process keeps, beside the context, what the connection itself holds
// (WebProcess): the request head as received, its output buffer, the connection and
// component, the addresses, the last network error and the response-sent flag. Both
// live in a per-process slot of the process globals: each process sees its own, a
// process that is no web process sees none, and the slot frees them when the process
// ends (also when it is killed).
#pragma once

#include "framework/core/VObject.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/WebLog.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SOAP_Handlers;
class VArrayString;
class VString;
class VWebContext;

enum WebMethod : int16_t {
    kWebMethodNone = 0,
    kWebMethodGet = 1,
    kWebMethodPost = 2,
    kWebMethodHead = 3,
    kWebMethodOther = 4,
};

inline constexpr int32_t kWebCredentialMax = 31;

// What a web connection process holds of its connection.
struct WebProcess {
    int16_t owner = 0;          // the process number whose record this is
    TextBuffer request = {};    // the request head (and what ReadRequest reads)
    TextBuffer output = {};     // the process's output buffer
    uint32_t connection = 0;
    int16_t component = 0;
    uint32_t clientAddress = 0; // IPv4, host order
    uint32_t serverAddress = 0;
    int32_t lastNetError = 0;
    uint8_t responseSent = 0;
    uint8_t rawStarted = 0;     // the method writes its own answer (815) for this request
    uint8_t contextStarted = 0; // became a context process or ran the compiler's method
    VWebContext* context = nullptr;
    // --- the pool (connection processes of the listener) ---
    int16_t processNumber = 0;  // the record's number (the table's entry is `owner`)
    uint8_t webProcess = 0;     // a connection process of the listener
    uint8_t ended = 0;          // the process is to end
    uint8_t refusal = 0;        // the context refused the user of this request
    int16_t idle = 0;           // 1 while it waits in the pool; the listener clears it
    uint64_t idleSince = 0;     // when it last entered the pool (oldest first)
    int32_t servedContext = 0;  // -2 none named, 0 served without context
    // --- the web folder: the server's, copied when the process starts ---
    int16_t webVolume = -1;     // -1 (with folder 1) no valid web folder
    int32_t webFolder = 1;
    // --- what a method leaves for the answer (ServeMethodAnswer sends it) ---
    Handle redirectLocation = nullptr;
    Handle pendingPage = nullptr;  // a path in the web folder
    Handle pendingText = nullptr;
    char pendingTextType[64] = {}; // its content type
    uint8_t textPending = 0;
    uint8_t methodRan = 0;         // a method named by the URL ran for this request
    // The user a POST's check before its body authenticated, for the run of its URL.
    IRefCountable* checkedUser = nullptr;
    std::string checkedUrl;
    // Bytes of a request body this process holds against the server's bound.
    int64_t heldBody = 0;
    // --- set by a web context for the pages it serves ---
    uint8_t plainLinks = 0;        // links of served pages are not rewritten
    uint8_t relativeLinks = 0;     // the context is not written into rewritten links
    int32_t newWindowProcess = 0;  // the next form page opens "/7QProcess/" of it in a new window
    // How form pages are laid out: 0 by the browser, 1 flowing text, 2 a table grid, 3 blocks
    // placed absolutely (any other value is 2).
    int16_t pageLayoutMode = 0;
    // --- the SOAP request being answered (the runner binds its parts) ---
    SOAP_Handlers* pendingSoap = nullptr;
    // --- variables a method adds to the environment of the CGI programs it calls ---
    std::vector<std::string> extraEnvironmentNames;
    std::vector<std::string> extraEnvironmentValues;
};

// Frees and clears what a method left for the answer.
void ClearWebAnswer(WebProcess& web);

// Every web record that exists, in the order they were made.
const std::vector<WebProcess*>& AllWebProcesses();

// The current process's record; null when it has none.
WebProcess* CurrentWebProcess();
// Makes the current process's record (replacing one it had) and its context.
WebProcess* AttachWebProcess(uint32_t connection, int16_t component, uint32_t clientAddress = 0,
                             uint32_t serverAddress = 0);
// Frees the current process's record and context.
void DetachWebProcess();
VWebContext* CurrentWebContext();
// Registers the slot (at start; again after the slots were cleared).
void InstallWebProcessSlot();

// What later parts of the web server answer (the web contexts).
struct WebContextHooks {
    // The process index of the running web context of that number; 0 when none.
    std::function<int32_t(uint32_t number)> ContextProcessOf = [](uint32_t) -> int32_t { return 0; };
};
WebContextHooks& TheWebContextHooks();

// --- request text helpers ---

// 1 GET, 2 POST, 3 HEAD, 4 anything else.
int16_t GetRequestMethod(const void* bytes, int32_t length);

struct RequestTargetParts {
    struct Span {
        int32_t start = 0;
        int32_t length = 0;
    };
    Span scheme, user, password, host, port, path, query;
    bool hasQuery = false;
};
// False for an absolute target that ends in its host or port (no path).
bool SplitRequestTarget(const uint8_t* bytes, int32_t length, RequestTargetParts* parts);
// "+" to a blank, "%HH" to its byte; the new length.
int32_t PercentDecodeInPlace(uint8_t* bytes, int32_t length);

struct ContextMarker {
    int32_t contextProcess = 0;
    int32_t contextStep = 0;
    uint8_t contextNamed = 0; // the path carried "##"
    int16_t clickX = -1;
    int16_t clickY = -1;
};
// Reads "##n.s" (and "?x,y") out of a decoded path and cuts it out of the path.
void ParseContextMarker(std::string& path, ContextMarker* marker);

class VWebContext : public VObject {
public:
    VWebContext();
    ~VWebContext() override;
    VWebContext(const VWebContext&) = delete;
    VWebContext& operator=(const VWebContext&) = delete;

    // Before every further request: Clear, then Init.
    void Reset();

    // Parses the request head held in the process record; false fails the request
    // (answered with 400).
    bool ParseRequest();

    bool GetHeader(const char* name, VString& out) const;
    bool GetHeader(const char* name, std::string& out) const;
    Handle GetHeaderHandle(const char* name) const;
    int32_t GetHeaderCount() const;
    bool GetHeaderAt(int32_t index, std::string& name, std::string& value) const;
    // GET: the query when there is one, else the body. The context keeps the handle.
    Handle GetFormData() const;
    Handle GetPageOverride() const;
    // Path, then "?" and the query when the target had one; kept for the request.
    Handle GetFullURL();
    // The received head followed by the body; kept for the request.
    Handle GetRequestText();
    bool IsSecureConnection();
    bool KeepConnectionAlive() const;

    // --- the response ---
    // Streams output written by a method: its head first, then the body direct,
    // chunked or buffered.
    void WriteResponse(const void* bytes, int32_t length, bool chunked);
    void FinishResponse();
    // Writes the response head into a fresh buffer and sends it.
    void SendHead();

    // --- Basic authorization ---
    void ParseAuthorization();
    ConstStringPtr GetUserName();
    ConstStringPtr GetPassword();
    void CopyUserName(StringPtr out);
    void CopyPassword(StringPtr out);

    // --- fields (read by the dispatch and the handlers) ---
    int16_t method = kWebMethodNone;
    Handle methodText = nullptr;
    uint8_t secure = 0;
    uint8_t secureAsked = 0;
    int16_t version = kHttpVersion10;
    uint8_t soapRequest = 0;
    uint8_t keepAliveAsked = 0;
    // The answer's head said the connection closes.
    uint8_t closeAnnounced = 0;
    int32_t requestCount = 0;
    Handle body = nullptr;
    Handle requestText = nullptr;
    Handle multipartBoundary = nullptr;
    Handle pageOverride = nullptr;
    Handle pageOverrideExtra = nullptr;
    int16_t clickY = -1;
    int16_t clickX = -1;
    int32_t contextProcess = 0;
    int32_t contextStep = 0;
    uint8_t contextNamed = 0;
    Handle fullURL = nullptr;
    Handle path = nullptr;
    Handle query = nullptr;
    uint8_t hasQuery = 0;
    WebLogEntry log;
    VArrayString* headerNames = nullptr;
    VArrayString* headerValues = nullptr;
    uint8_t parsed = 0;
    int32_t sendCount = 0;
    int32_t chunkTotal = 0;
    int32_t headHandled = 0;
    uint8_t chunkedMode = 0;
    uint8_t bufferedMode = 0;
    TextBuffer responseBuffer = {};
    int32_t contentLength = -1;
    VHTTPHeader* responseHeader = nullptr;
    Str31 userName = {};
    Str31 password = {};
    uint8_t authorizationParsed = 0;

private:
    void Clear();
    void Init();
};

// A complete response in one text: its head parsed into the context's header, the
// head written into the process's output buffer and sent, then the bytes after it.
int32_t SendTextResponse(Handle text);
