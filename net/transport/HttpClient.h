// The system's outgoing HTTP/1.1: one HTTP object carries one request and its
// response over the TCP/IP component (id 2). The SOAP client posts envelopes with it
// and the web-service wizard fetches documents with it. Every network wait goes
// through the network-component host, which yields inside a language process, so
// other processes keep running while a request is under way. One request per
// connection: the connection is closed after the response whatever the server says.
//
// The proxy is read once at start-up (ReadProxySettings, from the http_proxy,
// https_proxy and no_proxy variables of the environment, reduced the way a
// "http=host:port;https=..." proxy text is) and used for every host but "localhost",
// "127.0.0.1" and the hosts of the bypass list. Secure requests through a proxy go
// through a CONNECT tunnel.
//
// Sizes from the peer are never trusted: a Content-Length, a chunk size or a body
// read until the close that passes the body cap (a setting, 256 MB by default), a
// size whose arithmetic would wrap, and a head longer than kHttpMaxHeadBytes fail
// the exchange with kNetErrLengthMismatch before anything is allocated for them.
//
// Redirects are not followed; the status is the caller's to judge.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class Net_BufferPool;

inline constexpr const char* kHttpUserAgent = "7Q built-in SOAP Client";
inline constexpr int32_t kHttpReceiveBufferSize = 32768;
inline constexpr int32_t kHttpDefaultTimeout = 120;
// The default of the body cap, and the longest status line and header block taken.
inline constexpr uint32_t kHttpDefaultBodyCap = 256u * 1024u * 1024u;
inline constexpr int32_t kHttpMaxHeadBytes = 1024 * 1024;
// Where the body cap is kept in the settings store (a uint32 of bytes).
inline constexpr const char* kHttpSettingsKey = "SOFTWARE\\7Q\\HTTP Client";
inline constexpr const char* kHttpBodyCapValue = "MaxBodySize";

enum HttpMethod : int16_t {
    kHttpPost = 1,
    kHttpGet = 2,
};

// Kind 0: value is a thermometer position (0 to 100). Kind 3 with 101: the request
// has been sent.
using ProgressCallback = void (*)(void* userData, int16_t kind, int32_t value);

// Process-wide, read once at start-up.
struct ProxySettings {
    bool useProxy = true;
    uint8_t host[256] = {}; // Pascal; empty: no proxy
    uint16_t port = 80;
    std::vector<std::string> bypass;
    uint32_t bodyCap = kHttpDefaultBodyCap;
};
ProxySettings& TheProxySettings();

// What ReadProxySettings reads in place of the system's Internet settings: by default
// the process environment.
struct ProxyEnvironment {
    std::string httpProxy;  // http_proxy (or HTTP_PROXY)
    std::string httpsProxy; // https_proxy (or HTTPS_PROXY)
    std::string noProxy;    // no_proxy (or NO_PROXY)
    static ProxyEnvironment FromProcess();
};

// The proxy text as the reduction reads it: "http=<http_proxy>" and, when set,
// ";https=<https_proxy>"; the bare https proxy when only that one is set; empty when
// neither is (no proxy). User information before an "@" is dropped.
std::string ProxyServerText(const ProxyEnvironment& environment);
// The three steps: the "http=" entry up to ";" when there is one, without "http://",
// the host before the first ":" and the port text after it ("80" without one).
void ReduceProxyServer(const std::string& value, std::string& host, std::string& portText);
// The bypass patterns of a no_proxy list (split at "," and ";", blanks trimmed): a
// leading "." becomes "*.", and a plain name also matches its subdomains.
std::vector<std::string> SplitProxyBypassList(const std::string& text);
// 0, or 1 when no proxy is set (or it is disabled); patterns are wanted when given.
int16_t ReadProxySettings(std::string& portText, std::string& host, std::vector<std::string>* patterns,
                          int32_t& count, const ProxyEnvironment& environment = ProxyEnvironment::FromProcess());
// The start-up step: fills TheProxySettings from the environment and the body cap
// from the settings store.
void StartHttpClient();

// Wildcard match of a lower-cased pattern against the host: "*" any run, "?" one
// character, others themselves; case-sensitive on the host's side.
bool MatchProxyPattern(const std::string& pattern, const std::string& host);

// -1 chunked or none (or unusable), -2 a value that overflows 32 bits or is negative,
// else the length (every digit of the value taken).
int64_t GetContentLength(const std::string& headers);
// Blanks skipped, an optional "0x", hexadecimal digits until the first other
// character; overflow set when the value passes 32 bits.
uint32_t ParseHexNumber(const char* text, size_t length, bool* overflow);
// The value of a header in a header block (the name matched without regard to case
// after a line end, never at the very start); false when absent.
bool FindHeaderValue(const std::string& headers, const char* name, std::string& value);

class HTTP : public VObject {
public:
    HTTP(const char* url, bool encodePath, const char* contentType, bool addDate, bool keepAlive, bool addHost);
    ~HTTP() override;
    HTTP(const HTTP&) = delete;
    HTTP& operator=(const HTTP&) = delete;

    int16_t SetURL(const char* url, bool encodePath);
    int16_t AddHeader(const char* name, const char* value);
    void SetConnectionHeader(bool keepAlive);
    int16_t SetBasicAuthorization(const char* user, const char* password);
    int16_t SetProxy(const char* host, int32_t port);
    static bool IsProxyBypassed(const char* host, std::vector<std::string>& patterns, int32_t count);

    int16_t SendRequest(int16_t method);
    virtual int16_t Exchange();

    int16_t GetStatusCode() const;
    void GetStatusLine(StringPtr out) const;
    int16_t GetHeaderValue(const char* name, char** value) const;
    int32_t GetResponseBody(const void** data) const;
    void SetResponseBody(uint8_t* data, int32_t length);

    // Set by the caller before SendRequest.
    Net_BufferPool* bodyChain = nullptr;
    int32_t timeout = kHttpDefaultTimeout;
    ProgressCallback progress = nullptr;
    void* progressData = nullptr;

    // What the object holds, for its callers and tests.
    const std::string& Host() const { return fHost; }
    const std::string& Path() const { return fPath; }
    bool HasPath() const { return fHasPath; }
    int32_t Port() const { return fPort; }
    bool Secure() const { return fSecure; }
    const std::string& ProxyHost() const { return fProxyHost; }
    int32_t ProxyPort() const { return fProxyPort; }
    const std::string& RequestHeaders() const { return fRequestHeaders; }
    const std::string& ResponseHeaders() const { return fResponseHeaders; }

private:
    bool ThroughProxy() const;
    void Progress(int16_t kind, int32_t value);
    int32_t ReadLine(uint32_t connection, int16_t index, std::string& line);
    int32_t ReadBody(uint32_t connection, int16_t index);

    std::string fRequestHeaders;
    std::string fResponseHeaders;
    std::string fHost;
    std::string fPath;
    bool fHasPath = false;
    int32_t fPort = 80;
    bool fSecure = false;
    std::string fProxyHost;
    int32_t fProxyPort = 80;
    uint8_t* fBody = nullptr;
    int32_t fBodyLength = 0;
    uint8_t* fReceive = nullptr;
};

// Exchanges in progress (process-wide).
int32_t HttpExchangesInProgress();
