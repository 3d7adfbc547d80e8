/*
 * Keeps a record for a web process and, inside it, a context that turns the received request head
 * into fields and streams the answer back. AttachWebProcess makes both, the slot from
 * InstallWebProcessSlot carries the running process's record across process switches, and
 * DetachWebProcess or the slot's free ends it. For a request, ParseRequest reads the head from the
 * record; the getters then serve the fields, some of them built on first use and kept. Output
 * passes through WriteResponse, whose first non-empty piece settles the head and the sending mode,
 * and FinishResponse closes the body. Reset must run before the next request on the same
 * connection.
 */
#include "net/web/VWebContext.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "framework/core/VArrayValue.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/text/OutsideText.h"
#include "net/transport/HttpFormats.h"
#include "net/transport/NetComponentHost.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebSettings.h"
#include "plugins/gateway/PluginWebHooks.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Zero is excluded by name because strchr also finds the terminator of its list, so a NUL byte
// would otherwise pass. ParseRequest tests just the first byte of the target with this; the rest
// runs to a blank or line end.
bool IsUrlChar(uint8_t c)
{
    if (std::isalnum(c) || (c >= 128 && c <= 254))
        return true;
    return std::strchr("!#%'()*,/?$-._=", c) != nullptr && c != 0;
}

// A length of zero or less still asks for an empty handle, so null means that the allocation
// failed, not that there was no text. The caller owns the result.
Handle NewHandleWith(const void* bytes, int32_t length)
{
    Handle h = TbHandleNew(std::max(length, 0));
    if (h != nullptr && length > 0)
        std::memcpy(*h, bytes, size_t(length));
    return h;
}

void DisposeHandle(Handle& h)
{
    if (h != nullptr)
        TbHandleDispose(h);
    h = nullptr;
}

int32_t SizeOf(Handle h) { return h ? TbHandleGetSize(h) : 0; }

// Reads digits from i on and leaves i behind the last one, even when the number is too large. No
// digits give 0.
int32_t ReadDigits(const std::string& s, size_t& i, int32_t limit)
{
    int64_t value = 0;
    int significant = 0;
    while (i < s.size() && std::isdigit(uint8_t(s[i]))) {
        if (significant < 80 && (value != 0 || s[i] != '0'))
            ++significant;
        // Clamping at each digit keeps the 64-bit product from overflowing however long the number
        // is. With a limit of 32767, "99999" goes 9, 99, 999, 9999 and then stays at 32767.
        value = std::min<int64_t>(value * 10 + (s[i] - '0'), limit);
        ++i;
    }
    return int32_t(value);
}

// A "Content-Length" of a request: plain decimal digits within 31 bits.
bool ParseRequestLength(const std::string& text, int32_t* out)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(uint8_t(text[i])))
        ++i;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(uint8_t(text[i])); ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Tested inside the loop, so a long run of digits is refused before it can overflow 64
        // bits: 2147483647 passes, 2147483648 does not.
        if (value > INT32_MAX)
            return false;
    }
    while (i < text.size() && IsBlank(uint8_t(text[i])))
        ++i;
    // Refuses an empty or blank value as well as one with anything but blanks behind the digits,
    // such as "5, 5" or "12x".
    if (digits == 0 || i != text.size())
        return false;
    *out = int32_t(value);
    return true;
}

// ---- the per-process slot ----

WebProcess* gMainWeb = nullptr;    // the main fiber's
WebProcess* gRunningWeb = nullptr; // the running process's, or a stale one of another

// Plain pointers without ownership: AttachWebProcess adds a record and DeleteWebProcess takes it
// out before freeing it, so a walk over the list meets no freed record.
std::vector<WebProcess*>& WebRecords()
{
    static std::vector<WebProcess*> records;
    return records;
}

// The caller must first clear whichever of gMainWeb and gRunningWeb points to the record, since
// this leaves both alone. Null is accepted.
void DeleteWebProcess(WebProcess* web)
{
    if (web == nullptr)
        return;
    auto& all = WebRecords();
    all.erase(std::remove(all.begin(), all.end(), web), all.end());
    delete web->context;
    ReleaseHeldBody(*web);
    ClearWebAnswer(*web);
    FreeTextBuffer(&web->request);
    FreeTextBuffer(&web->output);
    delete web;
}

} // namespace

// The pointers are nulled and the flags cleared, so a second call finds nothing to free. The
// reference held on checkedUser is given back here, and the URL it was checked for goes with it.
void ClearWebAnswer(WebProcess& web)
{
    for (Handle* h : { &web.redirectLocation, &web.pendingPage, &web.pendingText })
        if (*h) {
            TbHandleDispose(*h);
            *h = nullptr;
        }
    web.pendingTextType[0] = 0;
    web.textPending = 0;
    web.methodRan = 0;
    if (web.checkedUser)
        web.checkedUser->Release();
    web.checkedUser = nullptr;
    web.checkedUrl.clear();
}

// Process 0 has its own pointer; the others share gRunningWeb, which counts only while its owner
// is the running process. If process 7's record is still there while process 9 runs, 9 gets null
// instead of 7's connection.
WebProcess* CurrentWebProcess()
{
    const int16_t n = CurrentProcessNumber();
    if (n == 0)
        return gMainWeb;
    return gRunningWeb != nullptr && gRunningWeb->owner == n ? gRunningWeb : nullptr;
}

VWebContext* CurrentWebContext()
{
    WebProcess* web = CurrentWebProcess();
    return web ? web->context : nullptr;
}

WebProcess* AttachWebProcess(uint32_t connection, int16_t component, uint32_t clientAddress, uint32_t serverAddress)
{
    // Without this, a record the process already had would stay in the list with no pointer left
    // to free it by.
    DetachWebProcess();
    auto* web = new WebProcess;
    web->owner = CurrentProcessNumber();
    web->connection = connection;
    web->component = component;
    web->clientAddress = clientAddress;
    web->serverAddress = serverAddress;
    TextBufferInit(&web->request, false, false);
    TextBufferInit(&web->output, false, false);
    // The choice must match the one in CurrentWebProcess, or the new record could not be found
    // again.
    if (web->owner == 0)
        gMainWeb = web;
    else
        gRunningWeb = web;
    // Made after the global pointer and the connection are set, because the VWebContext
    // constructor looks up the current record to set the connection's timeout.
    web->context = new VWebContext;
    WebRecords().push_back(web);
    return web;
}

void DetachWebProcess()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return;
    // The pointers go before the record does, so anything that asks for the current record during
    // the deletion gets null rather than a half-freed one.
    if (web == gMainWeb)
        gMainWeb = nullptr;
    if (web == gRunningWeb)
        gRunningWeb = nullptr;
    DeleteWebProcess(web);
}

// What is saved per process is the pointer, not the record, which stays where it was allocated.
// The record of process 0 lives in gMainWeb and does not pass through this slot.
void InstallWebProcessSlot()
{
    ProcessGlobalSlot slot;
    slot.name = "web connection";
    slot.size = sizeof(WebProcess*);
    slot.save = [](void* copy) {
        // A stale pointer is saved as null. Otherwise the copies of two processes would name the
        // same record, and freeing both would delete it twice.
        WebProcess* web = gRunningWeb != nullptr && gRunningWeb->owner == CurrentProcessNumber() ? gRunningWeb : nullptr;
        std::memcpy(copy, &web, sizeof web);
    };
    slot.restore = [](const void* copy) { std::memcpy(&gRunningWeb, copy, sizeof gRunningWeb); };
    slot.free = [](void* copy) {
        WebProcess* web = nullptr;
        std::memcpy(&web, copy, sizeof web);
        if (web == nullptr)
            return;
        // The record being freed may still be the one last restored, so the shared pointer must
        // not outlive it.
        if (web == gRunningWeb)
            gRunningWeb = nullptr;
        DeleteWebProcess(web);
        // Clearing the copy makes a second free of it return at the null test above.
        std::memset(copy, 0, sizeof web);
    };
    RegisterProcessGlobalSlot(slot);
}

const std::vector<WebProcess*>& AllWebProcesses() { return WebRecords(); }

// One shared object that may be written to: until ContextProcessOf is replaced, its default
// answers 0 for any context number.
WebContextHooks& TheWebContextHooks()
{
    static WebContextHooks hooks;
    return hooks;
}

// ---- request text helpers ----

int16_t GetRequestMethod(const void* bytes, int32_t length)
{
    const char* b = static_cast<const char*>(bytes);
    if (b == nullptr)
        return kWebMethodOther;
    // The length test comes first because the byte behind the word is read too. That byte must be
    // a blank, so "GETX /" is not a GET; letter case is ignored.
    if (length > 3 && strncasecmp(b, "GET", 3) == 0 && IsBlank(uint8_t(b[3])))
        return kWebMethodGet;
    if (length <= 4)
        return kWebMethodOther;
    if (strncasecmp(b, "POST", 4) == 0 && IsBlank(uint8_t(b[4])))
        return kWebMethodPost;
    if (strncasecmp(b, "HEAD", 4) == 0 && IsBlank(uint8_t(b[4])))
        return kWebMethodHead;
    return kWebMethodOther;
}

bool SplitRequestTarget(const uint8_t* b, int32_t length, RequestTargetParts* parts)
{
    RequestTargetParts r;
    enum { Path, Host, Port, Query } state = Path;
    int32_t i = 0;
    while (i < length && (IsBlank(b[i]) || IsLineEnd(b[i])))
        ++i;
    r.path.start = i;
    bool schemeSeen = false;
    for (; i < length; ++i) {
        const uint8_t c = b[i];
        switch (state) {
        case Path:
            if (c == '?') {
                r.hasQuery = true;
                r.path.length = i - r.path.start;
                r.query.start = i + 1;
                state = Query;
            } else if (c == ':' && !schemeSeen && i + 2 < length && b[i + 1] == '/' && b[i + 2] == '/') {
                schemeSeen = true;
                r.scheme = { r.path.start, i - r.path.start };
                i += 2;
                r.host.start = i + 1;
                state = Host;
            }
            break;
        case Host:
            if (c == '/') {
                r.host.length = i - r.host.start;
                r.path.start = i;
                state = Path;
            } else if (c == ':') {
                r.host.length = i - r.host.start;
                r.port.start = i + 1;
                state = Port;
            } else if (c == '@') {
                // What was read as the host so far was the user name; the host begins behind the
                // "@".
                r.user = { r.host.start, i - r.host.start };
                r.host.start = i + 1;
            }
            break;
        case Port:
            if (c == '/') {
                r.port.length = i - r.port.start;
                r.path.start = i;
                state = Path;
            } else if (c == '@') {
                // The text before the colon was the user and the text behind it the password, not
                // a host and port, so both spans move over and the host is read anew.
                r.user = { r.host.start, r.host.length };
                r.password = { r.port.start, i - r.port.start };
                r.host = { i + 1, 0 };
                r.port = {};
                state = Host;
            }
            break;
        case Query:
            break;
        }
    }
    // The end came before a "/" closed the host or port, so there is no path to serve.
    if (state == Host || state == Port)
        return false;
    if (state == Path)
        r.path.length = length - r.path.start;
    else
        r.query.length = length - r.query.start;
    if (parts)
        *parts = r;
    return true;
}

// Works within the same buffer because the write position cannot pass the read position: "a%20b+c"
// shrinks from 7 bytes to the 5 of "a b c". A "%" without two hex digits behind it is kept as it
// stands.
int32_t PercentDecodeInPlace(uint8_t* bytes, int32_t length)
{
    int32_t out = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[i];
        if (c == '+') {
            bytes[out++] = ' ';
        } else if (c == '%' && i + 2 < length && std::isxdigit(bytes[i + 1]) && std::isxdigit(bytes[i + 2])) {
            const char pair[2] = { char(bytes[i + 1]), char(bytes[i + 2]) };
            bytes[out++] = HexPairToByte(pair);
            i += 2;
        } else {
            bytes[out++] = c;
        }
    }
    return out;
}

void ParseContextMarker(std::string& path, ContextMarker* marker)
{
    ContextMarker m;
    const size_t at = path.find("##");
    // A marker at the very start is not taken, as no path would be left before it.
    if (at != std::string::npos && at != 0) {
        size_t i = at + 2;
        // For "##12.3" the number is 12 and the step 3. The number is turned into a process index
        // through the hook, so contextNamed can be 1 while contextProcess is 0: a context was
        // named, but none of that number runs.
        const uint32_t number = uint32_t(ReadDigits(path, i, INT32_MAX));
        m.contextProcess = TheWebContextHooks().ContextProcessOf(number);
        m.contextNamed = 1;
        if (i < path.size() && path[i] == '.') {
            ++i;
            m.contextStep = ReadDigits(path, i, INT32_MAX);
        }
        const size_t numbersEnd = i;
        const size_t q = path.find('?', i);
        if (q != std::string::npos) {
            size_t j = q + 1;
            // "?40,7" gives x 40 and y 7. Without a "?" both stay -1, and without the comma y
            // does; values above 32767 are clamped to fit the fields.
            m.clickX = int16_t(ReadDigits(path, j, INT16_MAX));
            if (j < path.size() && path[j] == ',') {
                ++j;
                m.clickY = int16_t(ReadDigits(path, j, INT16_MAX));
            }
        }
        std::string cut = path.substr(0, at);
        if (numbersEnd + 1 < path.size())
            cut += path.substr(numbersEnd + 1);
        path = cut;
    }
    if (marker)
        *marker = m;
}

// ---- VWebContext ----

VWebContext::VWebContext()
{
    // The timeout is set once per context, and just for a connection of the server's own network
    // layer: with a plugin transport, or no connection, there is nothing here to set it on.
    if (WebProcess* web = CurrentWebProcess(); web && web->connection != 0 && !gPluginWebHooks.HasTransport())
        NetSetConnectionTimeout(web->connection, TheWebSettings().keepAliveTimeout);
    Init();
}

VWebContext::~VWebContext() { Clear(); }

void VWebContext::Reset()
{
    // The header arrays and the response header are emptied rather than made again:
    // the requests of a kept connection reuse their room.
    VArrayString* names = headerNames;
    VArrayString* values = headerValues;
    VHTTPHeader* header = responseHeader;
    // Detached before Clear, which deletes whatever these members point to.
    headerNames = headerValues = nullptr;
    responseHeader = nullptr;
    Clear();
    // The three are reused together or not at all; if one is missing they are all deleted and Init
    // makes new ones.
    if (names && values && header) {
        names->SetCount(0);
        values->SetCount(0);
        header->Clear();
        headerNames = names;
        headerValues = values;
        responseHeader = header;
    } else {
        delete names;
        delete values;
        delete header;
    }
    Init();
}

void VWebContext::Clear()
{
    for (Handle* h : { &methodText, &body, &requestText, &multipartBoundary, &pageOverride, &pageOverrideExtra,
                       &fullURL, &path, &query })
        DisposeHandle(*h);
    FreeTextBuffer(&responseBuffer);
    userName[0] = 0;
    password[0] = 0;
    delete headerNames;
    delete headerValues;
    delete responseHeader;
    headerNames = headerValues = nullptr;
    responseHeader = nullptr;
}

// requestCount, secure and secureAsked are left out on purpose of the list below: they belong to
// the connection and must survive Reset. The header arrays and the response header are made only
// when missing.
void VWebContext::Init()
{
    method = kWebMethodNone;
    version = kHttpVersion10;
    soapRequest = 0;
    keepAliveAsked = 0;
    closeAnnounced = 0;
    clickX = clickY = 0;
    contextProcess = contextStep = 0;
    contextNamed = 0;
    hasQuery = 0;
    log = WebLogEntry {};
    if (headerNames == nullptr)
        headerNames = new VArrayString;
    if (headerValues == nullptr)
        headerValues = new VArrayString;
    parsed = 0;
    sendCount = 0;
    chunkTotal = 0;
    headHandled = 0;
    chunkedMode = bufferedMode = 0;
    // Overwrites the buffer without freeing it, so Clear has to come first, as it does in Reset.
    responseBuffer = TextBuffer {};
    // -1 means the request named no length, which differs from a stated length of 0.
    contentLength = -1;
    userName[0] = password[0] = 0;
    authorizationParsed = 0;
    if (responseHeader == nullptr)
        responseHeader = new VHTTPHeader;
}

// The new handles are stored without freeing earlier ones, so a further request needs Reset first.
// On false, the fields read up to that point stay set while parsed stays 0.
bool VWebContext::ParseRequest()
{
    WebProcess* web = CurrentWebProcess();
    // Counted before any test, so a request that fails to parse also uses up one of the
    // connection's allowed requests.
    ++requestCount;
    if (web == nullptr || web->request.handle == nullptr || web->request.length <= 0)
        return false;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*web->request.handle);
    const int32_t n = web->request.length;
    method = GetRequestMethod(b, n);

    int32_t i = 0;
    while (i < n && IsHeaderNameChar(b[i]))
        ++i;
    if (i > 0)
        methodText = NewHandleWith(b, i);
    while (i < n && IsBlank(b[i]))
        ++i;
    if (i >= n || !IsUrlChar(b[i]))
        return false;
    const int32_t targetStart = i;
    while (i < n && !IsBlank(b[i]) && !IsLineEnd(b[i]))
        ++i;
    const int32_t targetLength = i - targetStart;
    if (i >= n || IsLineEnd(b[i]))
        return false; // the target ends the line: no version

    RequestTargetParts parts;
    // Split before decoding, so that an encoded "%3F" stays a character of the path and does not
    // begin the query.
    if (!SplitRequestTarget(b + targetStart, targetLength, &parts))
        return false;

    std::string raw(reinterpret_cast<const char*>(b + targetStart + parts.path.start), size_t(parts.path.length));
    raw.resize(size_t(PercentDecodeInPlace(reinterpret_cast<uint8_t*>(raw.data()), int32_t(raw.size()))));
    std::string decoded = SystemTextFromOutsideBytes(reinterpret_cast<const uint8_t*>(raw.data()), int32_t(raw.size()));
    ContextMarker marker;
    // The marker is read from the decoded text, so "%23%23" works like "##". The stored path no
    // longer holds it.
    ParseContextMarker(decoded, &marker);
    contextProcess = marker.contextProcess;
    contextStep = marker.contextStep;
    contextNamed = marker.contextNamed;
    clickX = marker.clickX;
    clickY = marker.clickY;
    path = NewHandleWith(decoded.data(), int32_t(decoded.size()));
    hasQuery = parts.hasQuery ? 1 : 0;
    std::string q(reinterpret_cast<const char*>(b + targetStart + parts.query.start), size_t(parts.query.length));
    q.resize(size_t(PercentDecodeInPlace(reinterpret_cast<uint8_t*>(q.data()), int32_t(q.size()))));
    // Without a "?" this is an empty handle, not null, so hasQuery is what tells an absent query
    // from an empty one.
    query = NewHandleWith(q.data(), int32_t(q.size()));
    if (path == nullptr || query == nullptr)
        return false;

    while (i < n && IsBlank(b[i]))
        ++i;
    static const struct {
        const char* text;
        int16_t code;
    } kVersions[] = { { "HTTP/1.1", kHttpVersion11 }, { "HTTP/1.0", kHttpVersion10 }, { "HTTP/0.9", kHttpVersion09 } };
    int16_t found = 0;
    // Asking for more than 8 remaining bytes also guarantees that the byte behind the version,
    // read next, lies within the request.
    for (const auto& v : kVersions)
        if (n - i > 8 && std::memcmp(b + i, v.text, 8) == 0)
            found = v.code;
    if (found == 0)
        return false;
    version = found;
    i += 8;
    if (b[i] == '\r') {
        ++i;
        if (i < n && b[i] == '\n')
            ++i;
    } else if (b[i] == '\n') {
        ++i;
    } else {
        return false;
    }
    const HeaderParseResult lines = ParseHeaderLines(b + i, b + n, headerNames, headerValues);
    if (lines.incomplete)
        return false;

    std::string value;
    // The whole value must be "Keep-Alive", letter case aside. A request without the field counts
    // as not asking, even with HTTP/1.1.
    keepAliveAsked = GetHeader("Connection", value) && strcasecmp(value.c_str(), "Keep-Alive") == 0 ? 1 : 0;
    if (GetHeader("Content-Length", value)) {
        int32_t length = 0;
        // A length that is no plain number cannot frame the body.
        if (!ParseRequestLength(value, &length))
            return false;
        contentLength = length;
    }
    responseHeader->SetVersion(version);
    parsed = 1;
    return true;
}

bool VWebContext::GetHeader(const char* name, std::string& out) const
{
    const int32_t i = FindHeaderField(headerNames, name);
    // Positions in the header arrays start at 1, so 0 or less means not found; out is then left as
    // it was.
    if (i <= 0)
        return false;
    out = HeaderText(headerValues, i);
    return true;
}

bool VWebContext::GetHeader(const char* name, VString& out) const
{
    std::string bytes;
    if (!GetHeader(name, bytes))
        return false;
    out.FromAnsiBytes(bytes.data(), 0, int32_t(bytes.size()));
    return true;
}

// The caller owns the new handle. A field that is present but empty gives an empty handle, an
// absent one null.
Handle VWebContext::GetHeaderHandle(const char* name) const
{
    std::string bytes;
    return GetHeader(name, bytes) ? NewHandleWith(bytes.data(), int32_t(bytes.size())) : nullptr;
}

int32_t VWebContext::GetHeaderCount() const { return headerNames ? headerNames->GetCount() : 0; }

bool VWebContext::GetHeaderAt(int32_t index, std::string& name, std::string& value) const
{
    if (index < 1 || index > GetHeaderCount())
        return false;
    name = HeaderText(headerNames, index);
    value = HeaderText(headerValues, index);
    return true;
}

// "GET /a?" yields the empty query, not the body. Other methods get the body even when their
// target has a query. The result can be null when no body was stored.
Handle VWebContext::GetFormData() const
{
    if (method == kWebMethodGet && hasQuery && query != nullptr)
        return query;
    return body;
}

Handle VWebContext::GetPageOverride() const { return SizeOf(pageOverride) > 0 ? pageOverride : nullptr; }

// Built from the decoded path without its context marker, so "/a%20b?x" reads "/a b?x" and is not
// fit to be sent as a URL again unencoded. A later change of path or query does not show until
// Reset.
Handle VWebContext::GetFullURL()
{
    if (fullURL == nullptr) {
        const bool withQuery = path != nullptr && hasQuery;
        std::string url;
        if (path)
            url.append(*path, size_t(SizeOf(path)));
        if (withQuery) {
            url.push_back('?');
            if (query)
                url.append(*query, size_t(SizeOf(query)));
        }
        fullURL = NewHandleWith(url.data(), int32_t(url.size()));
    }
    return fullURL;
}

// The first call fixes the text, so it should come after the body is stored; a body added later
// would be missing until Reset.
Handle VWebContext::GetRequestText()
{
    if (requestText == nullptr) {
        WebProcess* web = CurrentWebProcess();
        std::string text;
        if (web && web->request.handle)
            text.append(*web->request.handle, size_t(web->request.length));
        if (body)
            text.append(*body, size_t(SizeOf(body)));
        requestText = NewHandleWith(text.data(), int32_t(text.size()));
    }
    return requestText;
}

// The network layer is asked once, and the answer holds for all requests of the connection.
// Without a record, a connection, or with a plugin transport, it is 0.
bool VWebContext::IsSecureConnection()
{
    if (!secureAsked) {
        secureAsked = 1;
        uint8_t flag = 0;
        if (WebProcess* web = CurrentWebProcess(); web && web->connection != 0 && !gPluginWebHooks.HasTransport())
            NetIsSecureConnection(web->connection, web->component, &flag);
        secure = flag ? 1 : 0;
    }
    return secure != 0;
}

// The current user's record decides on working without contexts, the server setting only when
// there is none. requestCount already includes the present request: with a limit of 5, the first
// four may keep the connection and the fifth may not.
bool VWebContext::KeepConnectionAlive() const
{
    const WebSettings& s = TheWebSettings();
    const WebProcess* web = CurrentWebProcess();
    const taskuser* record = CurrentTaskUser();
    const bool withoutContext = record ? record->webOption != 0 : s.withoutContexts != 0;
    return s.keepAlive != 0 && withoutContext && (web == nullptr || !web->contextStarted) && keepAliveAsked &&
           requestCount < s.keepAliveMaxRequests;
}

// ---- the response ----

void VWebContext::SendHead()
{
    TextBuffer head;
    TextBufferInit(&head, false, false);
    responseHeader->WriteHead(&head);
    // A head that could not be built whole is not sent at all.
    if (head.error == 0 && head.handle)
        Send(*head.handle, head.length);
    FreeTextBuffer(&head);
}

void VWebContext::WriteResponse(const void* bytes, int32_t length, bool chunked)
{
    // Set before the length test, so an empty write also counts as an answer.
    if (WebProcess* web = CurrentWebProcess())
        web->responseSent = 1;
    if (length <= 0 || bytes == nullptr)
        return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The method's own head is looked for just once, in the first non-empty piece, so it has to be
    // complete there; later pieces are all body.
    if (!headHandled) {
        headHandled = 1;
        const int32_t consumed = std::min(responseHeader->Parse(p, length), length);
        if (chunked)
            responseHeader->SetChunked();
        chunkedMode = responseHeader->IsChunked() ? 1 : 0;
        // An older client cannot read chunks, so the body is collected and its length is told in
        // the head by FinishResponse.
        if (chunkedMode && responseHeader->FallBackFromChunked()) {
            chunkedMode = 0;
            bufferedMode = 1;
            FreeTextBuffer(&responseBuffer);
            TextBufferInit(&responseBuffer, false, false);
        }
        p += consumed;
        length -= consumed;
        // A direct answer states the length of what remains of this piece: 100 bytes with a head
        // of 40 give 60. A body written in several pieces therefore needs the chunked way.
        if (!chunkedMode && !bufferedMode && length > 0)
            responseHeader->SetContentLength(length);
        if (!bufferedMode)
            SendHead();
        if (log.active) {
            log.status = int16_t(responseHeader->GetStatus() & 0xFFFF);
            log.bytesSent = responseHeader->GetContentLength();
        }
    }
    // The head may have used up the whole piece. Going on would write a chunk of size 0, which
    // ends a chunked body.
    if (length <= 0)
        return;
    if (chunkedMode) {
        char line[32];
        // The line end that closes a chunk is written in front of the next one. Pieces of 26 and 5
        // bytes go out as "1A", CR LF, 26 bytes, CR LF, "5", CR LF, 5 bytes; FinishResponse adds
        // the last closing line end.
        std::snprintf(line, sizeof line, chunkTotal > 0 ? "\r\n%lX\r\n" : "%lX\r\n", long(length));
        Send(line, int32_t(std::strlen(line)));
        Send(p, length);
        chunkTotal += length;
    } else if (bufferedMode) {
        TextBufferAppend(&responseBuffer, p, length);
    } else {
        Send(p, length);
    }
}

// Belongs after the last WriteResponse: the mode is dropped here while headHandled stays set, so
// later bytes would go out without framing. A second call does nothing, and a direct answer needs
// nothing.
void VWebContext::FinishResponse()
{
    if (bufferedMode) {
        bufferedMode = 0;
        if (responseBuffer.error != 0) {
            // The body could not be kept: the client gets an error, never a cut body.
            if (WebProcess* web = CurrentWebProcess(); web && web->lastNetError == 0)
                web->lastNetError = responseBuffer.error;
            FreeTextBuffer(&responseBuffer);
            return;
        }
        responseHeader->SetContentLength(responseBuffer.length);
        SendHead();
        if (responseBuffer.handle && responseBuffer.length > 0)
            Send(*responseBuffer.handle, responseBuffer.length);
        if (log.active) {
            log.status = int16_t(responseHeader->GetStatus() & 0xFFFF);
            log.bytesSent = responseBuffer.length;
        }
        FreeTextBuffer(&responseBuffer);
    } else if (chunkedMode) {
        chunkedMode = 0;
        // With no chunk written there is no open line end to close, so the end mark starts right
        // at its "0".
        const char* end = chunkTotal > 0 ? "\r\n0\r\n\r\n" : "0\r\n\r\n";
        Send(end, int32_t(std::strlen(end)));
    }
}

// ---- Basic authorization ----

void VWebContext::ParseAuthorization()
{
    // Set before any test, so a missing or malformed field is not parsed again on each question;
    // name and password then stay empty.
    authorizationParsed = 1;
    userName[0] = password[0] = 0;
    std::string value;
    if (!GetHeader("Authorization", value))
        return;
    size_t i = 0;
    while (i < value.size() && IsBlank(uint8_t(value[i])))
        ++i;
    if (value.size() < i + 6 || strncasecmp(value.c_str() + i, "basic", 5) != 0)
        return;
    i += 5;
    while (i < value.size() && IsBlank(uint8_t(value[i])))
        ++i;
    size_t end = i;
    while (end < value.size() && !IsBlank(uint8_t(value[end])) && !IsLineEnd(uint8_t(value[end])))
        ++end;
    if (end == i)
        return;
    Handle token = NewHandleWith(value.data() + i, int32_t(end - i));
    Handle decoded = token ? DecodeBase64Handle(token) : nullptr;
    DisposeHandle(token);
    if (decoded == nullptr)
        return;
    std::string text(*decoded, size_t(std::min(SizeOf(decoded), 255)));
    DisposeHandle(decoded);
    // The conversion is byte for byte, so the length stays the same.
    for (char& c : text)
        c = char(kAnsiToMac[uint8_t(c)]);
    // The first colon divides, so a password may hold colons itself: "ann:a:b" is user "ann" with
    // password "a:b".
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return;
    // Both parts are cut to 31 bytes, which with the length byte in front fill the string fields
    // exactly.
    const std::string user = text.substr(0, std::min<size_t>(colon, kWebCredentialMax));
    const std::string secret = text.substr(colon + 1, kWebCredentialMax);
    userName[0] = uint8_t(user.size());
    std::memcpy(userName + 1, user.data(), user.size());
    password[0] = uint8_t(secret.size());
    std::memcpy(password + 1, secret.data(), secret.size());
}

// Points into the context, so the text changes with Reset; CopyUserName gives a lasting copy. An
// empty name can mean no field, another scheme or undecodable text.
ConstStringPtr VWebContext::GetUserName()
{
    if (!authorizationParsed)
        ParseAuthorization();
    return userName;
}

ConstStringPtr VWebContext::GetPassword()
{
    if (!authorizationParsed)
        ParseAuthorization();
    return password;
}

// Copies the full Str31 whatever the name's length, so out must have room for all of it.
void VWebContext::CopyUserName(StringPtr out) { std::memcpy(out, GetUserName(), sizeof(Str31)); }
void VWebContext::CopyPassword(StringPtr out) { std::memcpy(out, GetPassword(), sizeof(Str31)); }

int32_t SendTextResponse(Handle text)
{
    WebProcess* web = CurrentWebProcess();
    VWebContext* context = web ? web->context : nullptr;
    if (context == nullptr || text == nullptr)
        return kNetErrConnectionLost;
    const int32_t size = SizeOf(text);
    const int32_t consumed = std::min(context->responseHeader->Parse(*text, size), size);
    // The output buffer is emptied but keeps its handle, so its room is used again.
    web->output.length = 0;
    web->output.position = 0;
    web->output.error = 0;
    context->responseHeader->WriteHead(&web->output);
    web->responseSent = 1;
    // With a failed head nothing is sent, though responseSent is already set. The text stays the
    // caller's in all cases.
    if (web->output.error != 0)
        return web->output.error;
    Send(*web->output.handle, web->output.length);
    if (size > consumed)
        Send(*text + consumed, size - consumed);
    return web->lastNetError;
}
