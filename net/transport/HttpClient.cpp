#include "net/transport/HttpClient.h"

#include "host/Base64.h"
#include "host/Settings.h"
#include "framework/formats/NumberTexts.h"
#include "net/transport/HttpFormats.h"
#include "net/transport/NetBufferPool.h"
#include "net/transport/NetComponentHost.h"
#include "net/web/WebTextConversions.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

int32_t gExchanges = 0;

char LowerAnsi(char c)
{
    const auto u = uint8_t(c);
    if (u >= 'A' && u <= 'Z')
        return char(u + 32);
    // The capitals of the ANSI set (not the multiplication sign).
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return char(u + 32);
    return c;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

size_t FindNoCase(const std::string& text, const char* what, size_t from = 0)
{
    const size_t n = std::strlen(what);
    if (n == 0 || text.size() < n)
        return std::string::npos;
    for (size_t i = from; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && LowerAscii(text[i + k]) == LowerAscii(what[k]))
            ++k;
        if (k == n)
            return i;
    }
    return std::string::npos;
}

bool IsLocalHost(const std::string& host) { return host == "localhost" || host == "127.0.0.1"; }

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

std::string Getenv2(const char* lower, const char* upper)
{
    const char* v = std::getenv(lower);
    if (v == nullptr || *v == 0)
        v = std::getenv(upper);
    return v != nullptr ? std::string(v) : std::string();
}

std::string WithoutUserInfo(std::string value)
{
    const size_t scheme = value.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = value.find('/', start);
    const size_t at = value.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    if (at != std::string::npos && at >= start)
        value.erase(start, at + 1 - start);
    return value;
}

bool PatternMatches(const char* p, const char* h)
{
    for (;;) {
        if (*p == 0)
            return *h == 0;
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == 0)
                return true; // trailing stars also match the end
            for (; *h; ++h)
                if (PatternMatches(p, h))
                    return true;
            return false;
        }
        if (*h == 0)
            return false;
        if (*p != '?' && *p != *h)
            return false;
        ++p;
        ++h;
    }
}

void AppendDecimal(std::string& s, int64_t n) { s += std::to_string(n); }

} // namespace

// ---------------------------------------------------------------- proxy settings

ProxySettings& TheProxySettings()
{
    static ProxySettings settings;
    return settings;
}

ProxyEnvironment ProxyEnvironment::FromProcess()
{
    ProxyEnvironment e;
    e.httpProxy = Getenv2("http_proxy", "HTTP_PROXY");
    e.httpsProxy = Getenv2("https_proxy", "HTTPS_PROXY");
    e.noProxy = Getenv2("no_proxy", "NO_PROXY");
    return e;
}

std::string ProxyServerText(const ProxyEnvironment& environment)
{
    const std::string http = WithoutUserInfo(Trim(environment.httpProxy));
    const std::string https = WithoutUserInfo(Trim(environment.httpsProxy));
    if (!http.empty())
        return https.empty() ? "http=" + http : "http=" + http + ";https=" + https;
    // The one proxy also carries the secure requests' tunnels.
    return https;
}

void ReduceProxyServer(const std::string& value, std::string& host, std::string& portText)
{
    std::string v = value;
    const size_t entry = v.find("http=");
    if (entry != std::string::npos) {
        v = v.substr(entry + 5);
        const size_t semi = v.find(';');
        if (semi != std::string::npos)
            v.erase(semi);
    }
    const size_t scheme = v.find("http://");
    if (scheme != std::string::npos)
        v = v.substr(scheme + 7);
    const size_t colon = v.find(':');
    if (colon != std::string::npos) {
        host = v.substr(0, colon);
        portText = v.substr(colon + 1);
    } else {
        host = v;
        portText = "80";
    }
}

std::vector<std::string> SplitProxyBypassList(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(",;", start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = Trim(text.substr(start, end - start));
        if (!item.empty()) {
            if (item[0] == '.') {
                out.push_back("*" + item);
            } else {
                out.push_back(item);
                if (item.find('*') == std::string::npos && item.find('?') == std::string::npos)
                    out.push_back("*." + item);
            }
        }
        start = end + 1;
    }
    return out;
}

int16_t ReadProxySettings(std::string& portText, std::string& host, std::vector<std::string>* patterns,
                          int32_t& count, const ProxyEnvironment& environment)
{
    count = 0;
    host.clear();
    portText.clear();
    const std::string server = ProxyServerText(environment);
    if (server.empty())
        return 1;
    ReduceProxyServer(server, host, portText);
    if (patterns != nullptr) {
        *patterns = SplitProxyBypassList(environment.noProxy);
        count = int32_t(patterns->size());
    }
    return 0;
}

void StartHttpClient()
{
    ProxySettings& s = TheProxySettings();
    s = ProxySettings {};
    std::string portText, host;
    int32_t count = 0;
    std::vector<std::string> patterns;
    if (ReadProxySettings(portText, host, &patterns, count) == 0) {
        s.host[0] = uint8_t(std::min<size_t>(host.size(), 255));
        std::memcpy(s.host + 1, host.data(), s.host[0]);
        uint8_t p[256] = { 0 };
        p[0] = uint8_t(std::min<size_t>(portText.size(), 255));
        std::memcpy(p + 1, portText.data(), p[0]);
        const int32_t port = portText.empty() ? 80 : PStringToLong(p);
        s.port = port > 0 && port <= 65535 ? uint16_t(port) : uint16_t(80);
        s.bypass = std::move(patterns);
    }
    SettingsStore store(SettingsStore::UserFilePath());
    uint32_t cap = 0;
    if (store.GetUint32(kHttpSettingsKey, kHttpBodyCapValue, cap) == SettingsStatus::Ok && cap > 0)
        s.bodyCap = std::min<uint32_t>(cap, 0x7FFFFFF0u);
}

bool MatchProxyPattern(const std::string& pattern, const std::string& host)
{
    return PatternMatches(pattern.c_str(), host.c_str());
}

// ---------------------------------------------------------------- head parsing

int64_t GetContentLength(const std::string& headers)
{
    if (FindNoCase(headers, "Transfer-Encoding: chunked") != std::string::npos)
        return -1;
    const size_t at = FindNoCase(headers, "Content-Length:");
    if (at == std::string::npos)
        return -1;
    const size_t from = at + 15;
    const size_t cr = headers.find('\r', from);
    if (cr == std::string::npos || cr - from > 80)
        return -1;
    // Every digit taken, as the number reader does, but never wrapped: a value the
    // peer cannot mean is refused rather than read as another number.
    uint64_t value = 0;
    bool negative = false;
    for (size_t i = from; i < cr; ++i) {
        const char c = headers[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + uint64_t(c - '0');
            if (value > 0x7FFFFFFFu)
                return -2;
        } else if (c == '-') {
            negative = !negative;
        }
    }
    if (negative && value != 0)
        return -2;
    return int64_t(value);
}

uint32_t ParseHexNumber(const char* text, size_t length, bool* overflow)
{
    if (overflow)
        *overflow = false;
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    uint64_t value = 0;
    for (; i < length; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * 16 + uint64_t(d);
        if (value > 0xFFFFFFFFu) {
            if (overflow)
                *overflow = true;
            return 0xFFFFFFFFu;
        }
    }
    return uint32_t(value);
}

bool FindHeaderValue(const std::string& headers, const char* name, std::string& value)
{
    size_t from = 0;
    for (;;) {
        const size_t at = FindNoCase(headers, name, from);
        if (at == std::string::npos)
            return false;
        from = at + 1;
        if (at == 0 || (headers[at - 1] != '\n' && headers[at - 1] != '\r'))
            continue;
        const size_t colon = headers.find(':', at);
        if (colon == std::string::npos)
            return false;
        size_t start = colon + 1;
        if (start < headers.size() && headers[start] == ' ')
            ++start;
        size_t end = headers.find('\r', start);
        if (end == std::string::npos)
            end = headers.size();
        value = headers.substr(start, end - start);
        return true;
    }
}

int32_t HttpExchangesInProgress() { return gExchanges; }

// ---------------------------------------------------------------- the request

HTTP::HTTP(const char* url, bool encodePath, const char* contentType, bool addDate, bool keepAlive, bool addHost)
{
    SetURL(url, encodePath);
    AddHeader("User-Agent", kHttpUserAgent);
    if (addDate) {
        uint8_t date[256] = { 0 };
        FormatHttpDate(date, kHttpDateNow);
        AddHeader("Date", std::string(reinterpret_cast<const char*>(date + 1), date[0]).c_str());
    }
    if (contentType != nullptr)
        AddHeader("Content-Type", contentType);
    if (addHost)
        AddHeader("Host", fHost.c_str());
    SetConnectionHeader(keepAlive);
    const ProxySettings& proxy = TheProxySettings();
    if (!IsLocalHost(fHost) && proxy.useProxy && proxy.host[0] != 0) {
        std::vector<std::string> patterns = proxy.bypass;
        if (!IsProxyBypassed(fHost.c_str(), patterns, int32_t(patterns.size()))) {
            const std::string host(reinterpret_cast<const char*>(proxy.host + 1), proxy.host[0]);
            SetProxy(host.c_str(), proxy.port);
        }
    }
}

HTTP::~HTTP()
{
    delete[] fBody;
    delete[] fReceive;
}

int16_t HTTP::SetURL(const char* url, bool encodePath)
{
    fHost.clear();
    fPath.clear();
    fHasPath = false;
    if (url == nullptr)
        return 1;
    const std::string text(url);
    std::string rest = text;
    size_t at = FindNoCase(text, "http://");
    if (at != std::string::npos) {
        rest = text.substr(at + 7);
    } else if ((at = FindNoCase(text, "https://")) != std::string::npos) {
        fSecure = true;
        fPort = 443;
        rest = text.substr(at + 8);
    }
    std::string hostPart = rest;
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        hostPart = rest.substr(0, slash);
        fPath = rest.substr(slash + 1);
        fHasPath = true;
    }
    const size_t atSign = hostPart.find('@');
    if (atSign != std::string::npos) {
        const std::string info = hostPart.substr(0, atSign);
        hostPart = hostPart.substr(atSign + 1);
        const size_t colon = info.find(':');
        if (colon != std::string::npos)
            SetBasicAuthorization(info.substr(0, colon).c_str(), info.substr(colon + 1).c_str());
        else
            SetBasicAuthorization(info.c_str(), nullptr);
    }
    const size_t colon = hostPart.find(':');
    if (colon != std::string::npos) {
        int64_t port = 0;
        for (size_t i = colon + 1; i < hostPart.size() && hostPart[i] >= '0' && hostPart[i] <= '9'; ++i)
            port = std::min<int64_t>(port * 10 + (hostPart[i] - '0'), 0x7FFFFFFF);
        fPort = int32_t(port);
        hostPart.erase(colon);
    }
    fHost = hostPart;
    if (encodePath && fHasPath && !fPath.empty()) {
        Handle source = HandleOfBytes(fPath);
        if (source == nullptr)
            return 1;
        Handle encoded = UrlEncodeHandle(source);
        TbHandleDispose(source);
        if (encoded == nullptr)
            return 1;
        fPath = HandleBytes(encoded);
        TbHandleDispose(encoded);
    }
    return 0;
}

int16_t HTTP::AddHeader(const char* name, const char* value)
{
    // A line end in a name or value would split the request's head.
    const std::string n = name != nullptr ? name : "";
    const std::string v = value != nullptr ? value : "";
    if (n.find_first_of("\r\n") != std::string::npos || v.find_first_of("\r\n") != std::string::npos)
        return 1;
    fRequestHeaders += n;
    fRequestHeaders += ": ";
    fRequestHeaders += v;
    fRequestHeaders += "\r\n";
    return 0;
}

void HTTP::SetConnectionHeader(bool keepAlive) { AddHeader("Connection", keepAlive ? "Keep-Alive" : "Close"); }

int16_t HTTP::SetBasicAuthorization(const char* user, const char* password)
{
    if (user == nullptr)
        return 1;
    std::string credentials = user;
    credentials += ':';
    if (password != nullptr)
        credentials += password;
    std::string encoded;
    if (!HostEncodeBase64(credentials, 0, encoded))
        return 1;
    // One line, whatever the length: a line feed would split the header.
    encoded.erase(std::remove(encoded.begin(), encoded.end(), '\n'), encoded.end());
    return AddHeader("Authorization", ("Basic " + encoded).c_str());
}

int16_t HTTP::SetProxy(const char* host, int32_t port)
{
    if (host == nullptr)
        return 1;
    fProxyHost = host;
    fProxyPort = port;
    return 0;
}

bool HTTP::IsProxyBypassed(const char* host, std::vector<std::string>& patterns, int32_t count)
{
    if (host == nullptr)
        return false;
    const std::string h(host);
    const int32_t n = std::min<int32_t>(count, int32_t(patterns.size()));
    for (int32_t i = 0; i < n; ++i) {
        std::string& p = patterns[size_t(i)];
        std::transform(p.begin(), p.end(), p.begin(), LowerAnsi);
        if (MatchProxyPattern(p, h))
            return true;
    }
    return false;
}

bool HTTP::ThroughProxy() const { return !fProxyHost.empty() && !IsLocalHost(fHost); }

int16_t HTTP::SendRequest(int16_t method)
{
    if (bodyChain == nullptr)
        return -1;
    BufferSegment* head = bodyChain->FirstSegment();
    if (head == nullptr || !head->ownText)
        return -1;
    const int32_t bodyLength = bodyChain->TotalLength();
    std::string line = method == kHttpPost ? "POST " : "GET ";
    if (ThroughProxy() && !fSecure) {
        line += "http://" + fHost + ":";
        AppendDecimal(line, fPort);
    }
    line += "/";
    if (fHasPath)
        line += fPath;
    line += " HTTP/1.1\r\n";
    line += fRequestHeaders;
    if (method == kHttpPost && bodyLength != 0) {
        line += "Content-Length: ";
        AppendDecimal(line, bodyLength);
        line += "\r\n\r\n";
    } else {
        line += "\r\n";
    }
    if (TextBufferAppend(&head->text, line.data(), int32_t(line.size())) != noErr)
        return int16_t(head->text.error != 0 ? int16_t(head->text.error) : int16_t(memFullErr));
    return Exchange();
}

void HTTP::Progress(int16_t kind, int32_t value)
{
    if (progress != nullptr)
        progress(progressData, kind, value);
}

// One line with its CR LF, joined from the pieces the component hands over as they
// arrive; what came before a failure or the peer's close is kept.
int32_t HTTP::ReadLine(uint32_t connection, int16_t index, std::string& line)
{
    line.clear();
    for (;;) {
        int32_t length = 0;
        const int32_t result = NetReceive(connection, fReceive, &length, index);
        if (result != 0 || length <= 0)
            return line.empty() ? (result != 0 ? result : kNetErrConnectionLost) : 0;
        line.append(reinterpret_cast<const char*>(fReceive), size_t(length));
        if (line.size() > size_t(kHttpMaxHeadBytes))
            return kNetErrLengthMismatch;
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
            return 0;
    }
}

int32_t HTTP::ReadBody(uint32_t connection, int16_t index)
{
    const uint32_t cap = TheProxySettings().bodyCap;
    const int64_t length = GetContentLength(fResponseHeaders);
    if (length == -2 || length > int64_t(cap))
        return kNetErrLengthMismatch;
    if (length > 0) {
        auto* block = new (std::nothrow) uint8_t[size_t(length) + 1];
        if (block == nullptr)
            return memFullErr;
        int32_t n = int32_t(length);
        const int32_t result = NetReceive(connection, block, &n, index);
        if (result != 0) {
            delete[] block;
            return result;
        }
        block[length] = 0;
        SetResponseBody(block, int32_t(length));
        return 0;
    }
    if (length == 0)
        return 0;
    std::string body;
    int32_t failure = 0;
    if (FindNoCase(fResponseHeaders, "transfer-encoding: chunked") != std::string::npos) {
        std::string line;
        for (;;) {
            if (ReadLine(connection, index, line) != 0)
                break;
            if (line == "\r\n" && ReadLine(connection, index, line) != 0)
                break;
            bool overflow = false;
            const uint32_t size = ParseHexNumber(line.data(), line.size(), &overflow);
            if (overflow || uint64_t(size) + body.size() > cap) {
                failure = kNetErrLengthMismatch;
                break;
            }
            if (size == 0)
                break;
            if (size < uint32_t(kHttpReceiveBufferSize)) {
                int32_t n = int32_t(size);
                if (NetReceive(connection, fReceive, &n, index) != 0)
                    break;
                body.append(reinterpret_cast<const char*>(fReceive), size);
            } else {
                auto* block = new (std::nothrow) uint8_t[size];
                if (block == nullptr) {
                    failure = memFullErr;
                    break;
                }
                int32_t n = int32_t(size);
                const int32_t result = NetReceive(connection, block, &n, index);
                if (result == 0)
                    body.append(reinterpret_cast<const char*>(block), size);
                delete[] block;
                if (result != 0)
                    break;
            }
        }
    } else {
        for (;;) {
            int32_t n = 0;
            if (NetReceive(connection, fReceive, &n, index) != 0 || n <= 0)
                break;
            if (body.size() + size_t(n) > cap) {
                failure = kNetErrLengthMismatch;
                break;
            }
            body.append(reinterpret_cast<const char*>(fReceive), size_t(n));
        }
    }
    if (failure != 0)
        return failure;
    auto* block = new (std::nothrow) uint8_t[body.size() + 1];
    if (block == nullptr)
        return memFullErr;
    std::memcpy(block, body.data(), body.size());
    block[body.size()] = 0;
    SetResponseBody(block, int32_t(body.size()));
    return 0;
}

int16_t HTTP::Exchange()
{
    fResponseHeaders.clear();
    SetResponseBody(nullptr, 0);
    if (fReceive == nullptr)
        fReceive = new (std::nothrow) uint8_t[kHttpReceiveBufferSize + 1];
    if (fReceive == nullptr)
        return memFullErr;
    const int16_t index = FindNetComponent(kNetTcpComponentId);
    if (index == 0)
        return 1;
    const bool proxied = ThroughProxy();
    // Without the component's TLS a secure request is not supported: it never goes
    // out in the clear (through a proxy the tunnel's start refuses it).
    if (fSecure && !proxied && (!NetSecurityAvailable() || !NetCanEncrypt(index)))
        return kNetErrBadHandle;
    std::string addressText = proxied ? fProxyHost + "," : fHost + ",";
    AppendDecimal(addressText, proxied ? fProxyPort : fPort);
    std::string tunnel;
    if (fSecure && proxied) {
        const std::string target = fHost + ":" + std::to_string(fPort);
        tunnel = "CONNECT " + target + " HTTP/1.0\r\nHost: " + target + "\r\n\r\n";
    }
    if (addressText.size() > 255 || fHost.empty())
        return kNetErrNotResolved;
    uint8_t name[256] = { 0 };
    name[0] = uint8_t(addressText.size());
    std::memcpy(name + 1, addressText.data(), addressText.size());

    NetAddress* address = nullptr;
    int32_t result = NetResolveAddress(name, &address, index);
    if (result != 0 || address == nullptr)
        return int16_t(result != 0 ? result : kNetErrNotResolved);
    ++gExchanges;
    BeginNetExchange(index);
    uint32_t connection = 0, node = 0;
    result = NetConnect(address, &connection, &node, index, fSecure && tunnel.empty(), fHost);
    if (result == 0 && connection == 0)
        result = kNetErrConnectionLost;
    if (result == 0) {
        NetSetConnectionTimeout(connection, timeout);
        if (!tunnel.empty()) {
            result = NetSend(connection, tunnel.data(), int32_t(tunnel.size()), index);
            std::string line;
            while (result == 0) {
                result = ReadLine(connection, index, line);
                if (result != 0)
                    break;
                fResponseHeaders += line;
                if (fResponseHeaders.size() > size_t(kHttpMaxHeadBytes))
                    result = kNetErrLengthMismatch;
                if (line == "\r\n")
                    break;
            }
            if (result == 0 && GetStatusCode() != 200)
                result = kNetErrConnectionLost;
            if (result == 0) {
                result = NetStartSSL(connection, index, fHost);
                fResponseHeaders.clear();
            }
        }
        int32_t position = 16;
        if (result == 0) {
            // The head, then each segment of the body, one send each.
            result = bodyChain->SendSegments([&](const void* data, int32_t length) {
                const int32_t sent = NetSend(connection, data, length, index);
                if (sent == 0 && position <= 25)
                    Progress(0, position++);
                return sent;
            });
            if (result == 0)
                Progress(3, 101);
        }
        if (result == 0) {
            std::string line;
            bool complete = false;
            for (;;) {
                if (ReadLine(connection, index, line) != 0 || line.empty())
                    break; // nothing before the empty line: no body
                fResponseHeaders += line;
                if (fResponseHeaders.size() > size_t(kHttpMaxHeadBytes)) {
                    result = kNetErrLengthMismatch;
                    break;
                }
                if (position <= 40)
                    Progress(0, position++);
                if (line == "\r\n") {
                    if (GetStatusCode() == 100) {
                        fResponseHeaders.clear();
                        continue;
                    }
                    complete = true;
                    break;
                }
            }
            if (result == 0 && complete)
                result = ReadBody(connection, index);
        }
        NetCloseConnection(connection, index);
    }
    EndNetExchange(index);
    --gExchanges;
    NetReleaseAddress(address, index);
    delete[] fReceive;
    fReceive = nullptr;
    return int16_t(result);
}

int16_t HTTP::GetStatusCode() const
{
    const size_t blank = fResponseHeaders.find(' ');
    if (blank == std::string::npos || fResponseHeaders.size() - blank - 1 < 4)
        return 0;
    int16_t code = 0;
    for (size_t i = blank + 1; i < blank + 4; ++i) {
        const char c = fResponseHeaders[i];
        if (c < '0' || c > '9')
            return 0;
        code = int16_t(code * 10 + (c - '0'));
    }
    return code;
}

void HTTP::GetStatusLine(StringPtr out) const
{
    size_t end = fResponseHeaders.find('\n');
    if (end == std::string::npos)
        end = fResponseHeaders.size();
    std::string line = fResponseHeaders.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    out[0] = uint8_t(std::min<size_t>(line.size(), 254));
    std::memcpy(out + 1, line.data(), out[0]);
}

int16_t HTTP::GetHeaderValue(const char* name, char** value) const
{
    *value = nullptr;
    std::string v;
    if (name == nullptr || !FindHeaderValue(fResponseHeaders, name, v))
        return 0;
    auto* copy = new (std::nothrow) char[v.size() + 1];
    if (copy == nullptr)
        return 1;
    std::memcpy(copy, v.data(), v.size());
    copy[v.size()] = 0;
    *value = copy;
    return 0;
}

int32_t HTTP::GetResponseBody(const void** data) const
{
    *data = fBody;
    return fBodyLength;
}

void HTTP::SetResponseBody(uint8_t* data, int32_t length)
{
    delete[] fBody;
    fBody = data;
    fBodyLength = data != nullptr ? length : 0;
}
