/*
 * Builds the statistics text from the server's counters and a walk over the page cache, then sends
 * it on the current web connection. Sending needs a current web process with a context: the head
 * is written through that context's response header, and head and body share the process's output
 * buffer. The installer puts the sender and a log line writer into the service tables, so callers
 * reach both through those entries.
 */
#include "net/web/WebStatistics.h"

#include "framework/text/IndexedStrings.h"
#include "net/services/WebHandlerServices.h"
#include "net/services/WebServerServices.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebFileKinds.h"
#include "net/web/WebLog.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebServer.h"
#include "net/web/WebTextEncoding.h"
#include "net/web/WebTextConversions.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

namespace {

// Converted to the web character set, without escaping.
std::string WebText(const std::string& text)
{
    // When the encoder gives no handle the text is used unconverted, so a label or name is still
    // shown. The bytes are copied out before the handle is disposed.
    Handle h = EncodeWebTextDefault(text.data(), int32_t(text.size()), 5);
    std::string s = h ? HandleBytes(h) : text;
    if (h)
        TbHandleDispose(h);
    return s;
}

std::string Label(int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, kWebStatisticsList, item);
    return WebText(std::string(reinterpret_cast<const char*>(s + 1), s[0]));
}

bool IsPage(const std::string& name) { return (WebFileKind(name) & kWebKindPage) != 0; }

} // namespace

std::string StatisticsPageText(bool pagesOnly)
{
    const WebServerState& server = TheWebServer();
    int32_t hits = 0, elapsed = 0;
    GetWebServerStatistics(&hits, &elapsed);
    int32_t count = 0, percentage = 0;
    GetWebCacheUsage(&count, &percentage);
    std::vector<std::pair<std::string, int32_t>> entries;
    // Cache entries are numbered from 1, and the first number the cache refuses ends the walk.
    for (int32_t n = 1;; ++n) {
        Str255 name = {};
        int32_t entryHits = 0;
        if (!GetWebCacheEntry(n, name, &entryHits))
            break;
        std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
        if (!pagesOnly || IsPage(text))
            entries.emplace_back(text, entryHits);
    }
    const std::string eol = "\r\n";
    std::string page = Label(12) + eol;
    page += Label(13) + std::to_string(hits) + eol;
    page += Label(14) + std::to_string(server.contextsStarted) + eol;
    page += Label(15) + std::to_string(server.spareCounter) + eol;
    page += Label(18) + std::to_string(server.failedWebLogins) + eol;
    page += Label(19) + std::to_string(percentage) + eol;
    // With the filter on, this is the number of entries listed below; without it, the cache's own
    // count.
    page += Label(20) + std::to_string(pagesOnly ? int32_t(entries.size()) : count) + eol;
    page += eol + Label(22) + "\t" + Label(23) + eol;
    for (const auto& [name, entryHits] : entries)
        page += WebText(name) + "\t" + std::to_string(entryHits) + eol;
    return page;
}

int32_t SendStatisticsPage(bool pagesOnly)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return -43;
    // The body is built before the head because Content-Length needs its size in bytes after
    // conversion.
    const std::string page = StatisticsPageText(pagesOnly);
    VHTTPHeader& h = *web->context->responseHeader;
    h.SetFieldText("Content-Type", "text/plain");
    h.SetContentLength(int32_t(page.size()));
    h.SetFieldText("Pragma", "no-cache");
    h.SetExpires(-1);
    TextBuffer& out = web->output;
    // Drops whatever the connection's buffer already held, so the answer starts with this head.
    out.length = 0;
    h.WriteHead(&out);
    TextBufferAppend(&out, page.data(), int32_t(page.size()));
    // Checked once after both writes and before the handle is dereferenced; nothing has been sent
    // at this point.
    if (out.handle == nullptr || out.error != noErr)
        return -108;
    SendRaw(*out.handle, out.length);
    // Set whatever the outcome of the send, which the caller learns from the returned error.
    web->responseSent = 1;
    return web->lastNetError;
}

void InstallWebStatistics()
{
    gWebHandlerServices.SendStatisticsPage = [](bool html) { return SendStatisticsPage(html); };
    gWebServerServices.WriteLogLine = [] {
        // Without a current context there is no log entry to write, and the call does nothing.
        if (VWebContext* cx = CurrentWebContext())
            WriteLogLine(cx->log);
    };
}
