/*
 * Serves what lies in the web folder, along two paths. ProcessPageText takes a page from the cache
 * or the disk, or a text handed to it, converts it, has its tags expanded, and either appends it
 * as it is, cuts it down to its body, or passes it through RewritePageLinks. SendWebFile leaves
 * the bytes alone and writes head and body to the current web process's connection, from a pinned
 * cache entry, a string or an open file. Both paths share the page cache, whose entries carry the
 * file's modification time and the time of their last comparison with the disk.
 */
#include "net/web/WebPageReader.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "net/services/WebHandlerServices.h"
#include "net/transport/HttpFormats.h"
#include "net/transport/NetCallBlock.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebFileKinds.h"
#include "net/web/WebFolder.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebPageTags.h"
#include "net/web/WebTextConversions.h"
#include "host/Clock.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

bool IsWordChar(uint8_t c) { return std::isalnum(c) != 0; }

// The position after a "<" and the tag name `name` (letters compared without regard
// to case, the name a whole token), or npos.
size_t TagAt(const std::string& s, size_t at, const char* name)
{
    if (s[at] != '<')
        return std::string::npos;
    size_t i = at + 1;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    if (!TextAt(s, name, i))
        return std::string::npos;
    i += std::strlen(name);
    // The name must end here: asked for FRAME, a "<FRAMESET" fails on its S, while "<FRAME " and
    // "<FRAME>" pass.
    if (i < s.size() && IsWordChar(uint8_t(s[i])))
        return std::string::npos;
    return i;
}

// After the BODY start tag's ">", or 0 without a BODY element.
size_t BodyStart(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '<') {
            const size_t after = TagAt(s, i, "BODY");
            if (after != std::string::npos) {
                // The ">" is looked for after the name, so the attributes of the tag are passed
                // over. A BODY tag that never closes gives the end of the text, which leaves
                // nothing to include.
                const size_t close = s.find('>', after);
                return close == std::string::npos ? s.size() : close + 1;
            }
        }
    return 0;
}

// The file's bytes, read whole; false when they could not be.
bool ReadWhole(int16_t ref, int32_t size, std::string& out)
{
    try {
        out.assign(size_t(size), '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The count goes in as the bytes wanted and comes back as the bytes read, so a file that has
    // become shorter since its size was taken fails the last test. An empty file is not read at
    // all and succeeds.
    int32_t count = size;
    const OSErr e = size > 0 ? TbFileRead(ref, &count, out.data()) : OSErr(noErr);
    return e == noErr && count == size;
}

// The file's date for "Last-Modified", in GMT.
void SetFileDate(VHTTPHeader& h, int64_t modified)
{
    Str255 date = {};
    FormatHttpDateAt(std::time_t(modified), 0, date, kHttpDateNow);
    h.SetField("Last-Modified", 13, date + 1, date[0]);
}

// If-Modified-Since, read as GMT, against the file's time in whole seconds: whether
// the browser's copy is current. A date that fails the checks is none.
bool BrowserCopyIsCurrent(int64_t modified)
{
    HttpDateRecord d;
    if (!GetIfModifiedSince(&d))
        return false;
    std::tm t {};
    // std::tm counts years from 1900 and months from 0, so March 2020 becomes 120 and 2.
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    // timegm reads the fields as GMT; mktime would shift them by the server's time zone. Equal
    // times count as current, because a browser normally sends back the very date that SetFileDate
    // gave it.
    return int64_t(timegm(&t)) >= modified;
}

// Seconds of the program's monotonic clock: when a cached file was last compared with
// the disk (the wall clock may step).
uint32_t CheckClock() { return uint32_t(HostClockNow() / 1000000000); }

void YieldWhenSliceOver()
{
    if (CurrentProcessNumber() != 0)
        YieldIfSliceOver();
}

} // namespace

// fullPage tells a page of its own from an included one: with false the page record is marked
// included, which stops further includes in the tag expansion. The result is appended to the
// buffer, so what the caller already has there stays.
int32_t ProcessPageText(TextBuffer* buffer, Handle path, bool fullPage, Handle text)
{
    taskuser* me = CurrentTaskUser();
    const WebProcess* web = CurrentWebProcess();
    const std::string marker = gWebHandlerServices.ServedContextMarker();
    // Outside a context the page is served as it is.
    if (marker.empty() && me)
        me->webOption = 1;
    const bool withoutContexts = me ? me->webOption != 0 : true;
    PageRecord page;
    page.included = fullPage ? 0 : 1;
    std::string source;
    std::string pagePath; // the page in the web folder, for its links
    if (text) {
        source = HandleBytes(text);
    } else {
        const std::string p = HandleBytes(path);
        WebFileFound found;
        // Resolved without opening, as no file reference is asked for: a cached copy needs only
        // the modification time. The volume, folder and name kept from here let an include tag
        // notice a page naming itself.
        if (const OSErr e = ResolveWebFilePath(Bytes(p), int32_t(p.size()), nullptr, &found); e != noErr)
            return e;
        page.volume = found.spec.volume;
        page.folder = found.spec.parentId;
        std::memcpy(page.name, found.spec.name, size_t(found.spec.name[0]) + 1);
        NormalWebPath(Bytes(p), int32_t(p.size()), pagePath);
        WebFileRecord key;
        bool have = false;
        if (WebCacheKey(Bytes(p), int32_t(p.size()), &key)) {
            WebFileRecord cached = key;
            if (Handle copy = LookupWebCache(&cached)) {
                // The cached copy counts only while its value equals the file's present time, cut
                // to 32 bits as it was when stored. On a mismatch the file is read from disk
                // below.
                if (cached.value == uint32_t(found.modified)) {
                    source = HandleBytes(copy);
                    have = true;
                }
                TbHandleDispose(copy);
            }
        }
        if (!have) {
            int16_t ref = 0;
            if (const OSErr e = ResolveWebFilePath(Bytes(p), int32_t(p.size()), &ref, &found); e != noErr)
                return e;
            const bool read = ReadWhole(ref, found.size, source);
            TbFileClose(ref);
            if (!read)
                return -108;
            key.value = uint32_t(found.modified);
            key.checked = CheckClock();
            AddWebCacheEntry(key, source.data(), int32_t(source.size()));
        }
    }
    Handle raw = HandleOfBytes(source);
    Handle converted = raw ? ConvertFromWeb(raw) : nullptr;
    if (raw)
        TbHandleDispose(raw);
    if (converted == nullptr)
        return -108;
    ProcessPageTags(converted, page);
    const std::string t = HandleBytes(converted);
    TbHandleDispose(converted);

    const bool plainLinks = web && web->plainLinks;
    // Four cases meet here. Inside a context an included page goes in unchanged, since its links
    // are rewritten once, with the page that includes it; doing it here too would rewrite them
    // twice. Full pages outside a context, or inside one with plainLinks set, also stay as they
    // are.
    if ((withoutContexts && fullPage) || (!withoutContexts && (!fullPage || plainLinks))) {
        TextBufferAppend(buffer, t.data(), int32_t(t.size()));
    } else if (withoutContexts) {
        // An included page gives what its BODY holds.
        const size_t start = fullPage ? 0 : BodyStart(t);
        size_t end = FindTextIn(t, "</BODY", start);
        if (end == std::string::npos)
            end = t.size();
        TextBufferAppend(buffer, t.data() + start, int32_t(end - start));
        TextBufferAppend(buffer, "\r\n", 2);
    } else {
        const std::string rewritten = RewritePageLinks(t, pagePath, marker, web && web->relativeLinks);
        TextBufferAppend(buffer, rewritten.data(), int32_t(rewritten.size()));
        TextBufferAppend(buffer, "\r\n", 2);
    }
    return buffer->error != noErr ? -108 : 0;
}

// Copies the page while looking for the listed attributes with a quoted value. With pagePath
// "docs/a.htm", a value "b.htm" is joined to "docs/b.htm" and, if that counts as a page, comes out
// as "/7Qfile/docs/b.htm/%23%23" and the marker; other files get "/7QBin/" and no marker.
std::string RewritePageLinks(const std::string& page, const std::string& pagePath, const std::string& marker,
                             bool relativeLinks)
{
    static const char* const kAttributes[] = { "HREF", "SRC", "BACKGROUND", "ACTION", "CODEBASE" };
    static const char* const kKept[] = { "mailto:", "javascript:", "ftp:", "news:", "gopher:", "telnet:",
                                         "nntp:", "wais:", "prospero:", "/7QImg/7QVar", "/7QImg/7QField" };
    const size_t slash = pagePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : pagePath.substr(0, slash);
    std::string out;
    out.reserve(page.size() + page.size() / 8);
    bool frames = false;
    bool previousGotContext = false;
    size_t i = 0;
    while (i < page.size()) {
        // From the first FRAME tag on, links to pages get "/7Qframe/" instead of "/7Qfile/", and
        // this stays so to the end of the page. FRAMESET does not count.
        if (page[i] == '<' && TagAt(page, i, "FRAME") != std::string::npos)
            frames = true;
        // An attribute name, "=", a double quote.
        size_t valueStart = std::string::npos;
        if (i == 0 || !IsWordChar(uint8_t(page[i - 1])))
            for (const char* a : kAttributes)
                if (TextAt(page, a, i)) {
                    size_t j = i + std::strlen(a);
                    while (j < page.size() && page[j] == ' ')
                        ++j;
                    if (j >= page.size() || page[j] != '=')
                        break;
                    ++j;
                    while (j < page.size() && page[j] == ' ')
                        ++j;
                    if (j < page.size() && page[j] == '"')
                        valueStart = j + 1;
                    break;
                }
        const size_t valueEnd = valueStart == std::string::npos ? std::string::npos : page.find('"', valueStart);
        // Without a closing quote, or with more than 255 characters in the value, the text is
        // copied one character at a time and the search goes on from the next.
        if (valueEnd == std::string::npos || valueEnd - valueStart > 255) {
            out += page[i++];
            continue;
        }
        out.append(page, i, valueStart - i);
        std::string value = page.substr(valueStart, valueEnd - valueStart);
        i = valueEnd + 1;
        bool kept = value.find("//") != std::string::npos;
        for (const char* k : kKept)
            kept = kept || TextAt(value, k, 0);
        if (kept) {
            out += value + '"';
            continue;
        }
        std::string anchor;
        const size_t hash = value.find('#');
        const bool hasAnchor = hash != std::string::npos;
        // The anchor is cut off before the path is resolved and put back last, behind the marker.
        // For "#top" the remaining value is empty, and the link leads to the page itself.
        if (hasAnchor) {
            anchor = value.substr(hash + 1);
            value.resize(hash);
        }
        const bool cgi = TextAt(value, "/7QCGI", 0) || FindTextIn(value, "cgi-bin/") != std::string::npos;
        const bool command = TextAt(value, "/7QMETHOD", 0) || TextAt(value, "/7Qresync", 0) ||
                             TextAt(value, "/7QACTION", 0);
        bool gets = false;
        if (command && !cgi) {
            out += value;
            gets = true;
        } else if (cgi) {
            out += value;
            // A CGI link carries no sign of its own here: it gets the marker when the link
            // rewritten before it did.
            gets = previousGotContext;
        } else {
            Handle raw = HandleOfBytes(value);
            Handle decoded = raw ? DecodeFromWeb(raw) : nullptr;
            const std::string link = HandleBytes(decoded);
            if (raw)
                TbHandleDispose(raw);
            if (decoded)
                TbHandleDispose(decoded);
            const bool absolute = !link.empty() && link[0] == '/';
            const std::string joined = link.empty() ? pagePath : absolute ? link : folder + "/" + link;
            std::string resolved;
            NormalWebPath(Bytes(joined), int32_t(joined.size()), resolved);
            const bool page = (WebFileKind(resolved) & kWebKindPage) != 0;
            Handle plain = HandleOfBytes(resolved);
            Handle encoded = plain ? UrlEncodeHandle(plain) : nullptr;
            if (plain)
                TbHandleDispose(plain);
            std::string prefix = page ? (frames ? "/7Qframe/" : "/7Qfile/") : "/7QBin/";
            if (absolute)
                prefix += "_/";
            out += prefix + HandleBytes(encoded);
            if (encoded)
                TbHandleDispose(encoded);
            gets = page;
        }
        // With relativeLinks only the command links carry the marker. "%23%23" is "##" in URL
        // encoding; a bare "#" would start the anchor and never reach the server.
        if (gets && (!relativeLinks || command))
            out += "/%23%23" + marker;
        if (hasAnchor)
            out += "#" + anchor;
        out += '"';
        previousGotContext = gets;
    }
    return out;
}

// The buffer is emptied before the head is written to it. A return before the head is sent leaves
// responseSent as it was, so the caller can still answer with an error; afterwards the result is
// the process's lastNetError.
int32_t SendWebFile(Handle path, TextBuffer* buffer)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr || buffer == nullptr)
        return kNetErrConnectionLost;
    std::string p = HandleBytes(path);
    if (!p.empty() && p[0] == '/')
        p.erase(0, 1);
    std::string type;
    const int32_t kind = WebFileKind(p, &type);
    const bool cacheable = (kind & (kWebKindPage | kWebKindPicture)) != 0;
    const uint32_t now = CheckClock();
    WebFileRecord key;
    const bool keyed = cacheable && WebCacheKey(Bytes(p), int32_t(p.size()), &key);

    const uint8_t* data = nullptr;
    int32_t length = 0;
    WebCacheEntry* pin = nullptr;
    int64_t modified = 0;
    if (keyed) {
        WebFileRecord cached = key;
        // data then points into the cache entry itself, not a copy, so the pin is held until the
        // last send is over.
        LookupWebCache(&cached, &data, &length, &pin);
        // An entry compared 60 seconds ago is used without asking the disk, one of 61 seconds is
        // compared again. Being unsigned, the difference also holds across a wrap of the 32-bit
        // clock.
        if (pin && now - cached.checked > kWebCacheCheckSeconds) {
            WebFileFound found;
            found.withSpec = false;
            if (ResolveWebFilePath(Bytes(p), int32_t(p.size()), nullptr, &found) != noErr) {
                RemoveWebCacheEntry(pin);
                UnpinWebCacheEntry(pin);
                return -43;
            }
            if (uint32_t(found.modified) != cached.value) {
                // Changed on disk: the old bytes go, the file is read again.
                RemoveWebCacheEntry(pin);
                UnpinWebCacheEntry(pin);
                pin = nullptr;
                data = nullptr;
            } else {
                cached.checked = now;
                UpdateWebCacheEntry(cached);
            }
        }
        if (pin)
            modified = cached.value;
    }

    int16_t ref = 0;
    bool streamed = false;
    bool fresh = false;
    std::string whole;
    if (!pin) {
        WebFileFound found;
        found.withSpec = false;
        if (const OSErr e = ResolveWebFilePath(Bytes(p), int32_t(p.size()), &ref, &found); e != noErr)
            return e;
        modified = found.modified;
        length = found.size;
        // A streamed file keeps ref open until the end of the method; a file read whole closes it
        // at once and sets ref to 0, which the close at the end tests.
        if (found.size > kWebWholeFileLimit) {
            streamed = true;
        } else {
            const bool read = ReadWhole(ref, found.size, whole);
            TbFileClose(ref);
            ref = 0;
            if (!read)
                return -108;
            data = Bytes(whole);
            if (keyed && TheWebCache().capacity > 0) {
                key.value = uint32_t(found.modified);
                key.checked = now;
                AddWebCacheEntry(key, whole.data(), found.size);
                fresh = true;
            }
        }
    }

    VWebContext& cx = *web->context;
    VHTTPHeader& h = *cx.responseHeader;
    buffer->length = 0;
    if (!fresh && BrowserCopyIsCurrent(modified)) {
        h.SetStatus(304);
        h.WriteHead(buffer);
    } else {
        if (!type.empty())
            h.SetFieldText("Content-Type", type.c_str());
        h.SetContentLength(length);
        SetFileDate(h, modified);
        h.SetFieldText("Connection", cx.KeepConnectionAlive() ? "Keep-Alive" : "close");
        h.WriteHead(buffer);
    }
    const bool headOnly = h.GetStatus() == 304;
    // A body held in memory goes out behind its head: as much of it as fills the first
    // piece goes in the head's own send, the rest (if any) after it.
    const int32_t headLength = buffer->length;
    // Example: if kWebSendPiece were 8192, a head of 200 bytes and a file of 10000 would send 7992
    // bytes of the file with the head and the other 2008 by the Send further down.
    int32_t withHead = 0;
    if (!headOnly && !streamed && length > 0 && buffer->handle && buffer->error == noErr &&
        headLength < kWebSendPiece) {
        const int32_t n = std::min(length, kWebSendPiece - headLength);
        TextBufferAppend(buffer, data, n);
        if (buffer->error == noErr) {
            withHead = n;
        } else {
            // The append found no room: error and length go back to the head alone, and the whole
            // body is sent separately.
            buffer->error = noErr;
            buffer->length = headLength;
        }
    }
    if (buffer->handle && buffer->error == noErr) {
        SendRaw(*buffer->handle, buffer->length, !headOnly && (streamed ? length > 0 : length > withHead));
        // Once the head is out nothing else may answer, whatever becomes of the body.
        web->responseSent = 1;
    } else {
        web->lastNetError = -108;
    }
    if (!headOnly && web->lastNetError == 0) {
        if (streamed && CanSendFromFile() && TbFileDescriptor(ref) >= 0) {
            // The system copies the file to the connection, as much as the socket takes
            // at once; the process waits only when it takes no more.
            SendFromFile(TbFileDescriptor(ref), 0, length, false);
            if (web->lastNetError == 0)
                for (int32_t pieces = length / kWebSendPiece; pieces > 0; --pieces)
                    CountSendPiece(); // as Send counts each whole piece
        } else if (streamed) {
            std::vector<char> piece(kWebStreamPiece);
            for (int32_t left = length; left > 0 && web->lastNetError == 0;) {
                int32_t count = std::min(left, kWebStreamPiece);
                const OSErr e = TbFileRead(ref, &count, piece.data());
                if (count > 0)
                    Send(piece.data(), count, e == noErr && left > count);
                left -= count;
                if (e != noErr || count <= 0) {
                    // The answer cannot be whole: the connection must close.
                    if (web->lastNetError == 0)
                        web->lastNetError = e != noErr ? e : kTbIOErr;
                    break;
                }
                YieldWhenSliceOver();
            }
        } else if (length > withHead) {
            Send(data + withHead, length - withHead);
        }
    }
    if (ref != 0)
        TbFileClose(ref);
    UnpinWebCacheEntry(pin);
    return web->lastNetError;
}

int32_t SendWebFileAt(Handle path, int32_t position)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return kNetErrConnectionLost;
    const std::string p = HandleBytes(path);
    // The character at position is itself skipped: position 5 in "/7QBin/a.gif" leaves "/a.gif",
    // whose slash SendWebFile then drops. A negative position keeps the whole path, one past the
    // end gives an empty path.
    const size_t from = position < 0 ? 0 : size_t(position) + 1;
    Handle rest = HandleOfBytes(from < p.size() ? p.substr(from) : std::string());
    if (rest == nullptr)
        return -108;
    const int32_t result = SendWebFile(rest, &web->output);
    TbHandleDispose(rest);
    return result;
}
