/*
 * Builds the head of an HTTP response in a text buffer, status line first, then the header lines
 * and the empty line that ends them. The lines supplied here are defaults: each is looked up in
 * the caller's field names first and left out when the caller brings its own. That lookup runs
 * through FindHeaderField, which reads array elements as bytes with HeaderText and confirms a
 * match with HeaderTextEquals. Nothing here sends; a log entry, when given, is filled along the
 * way.
 */
#include "net/transport/HttpResponseHead.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VString.h"
#include "net/services/TransportServices.h"
#include "net/transport/HttpFormats.h"
#include "net/web/WebLog.h"
#include "net/web/WebTextEncoding.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A null or empty array counts as not containing the name, so a caller without fields gets the
// default lines.
bool Contains(const VArrayString* names, const char* name) { return FindHeaderField(names, name) > 0; }


void AppendLine(TextBuffer* buffer, const char* text)
{
    TextBufferAppendCString(buffer, text);
    TextBufferAppendCString(buffer, "\r\n");
}

} // namespace

bool HeaderTextEquals(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    // With the lengths equal, one index is in range for both texts in the loop below.
    if (a.size() != n)
        return false;
    // The casts keep bytes from 0x80 up non-negative; std::tolower is undefined for a negative
    // value other than EOF.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

std::string HeaderText(const VArrayString* array, int32_t index)
{
    const VString* s = array ? array->StringAt(index) : nullptr;
    if (s == nullptr || s->GetLength() == 0)
        return {};
    // Room for one byte per character; ToBytes is given that size as its limit and its answer sets
    // the final length.
    std::string bytes(size_t(s->GetLength()), '\0');
    const int32_t n = s->ToBytes(bytes.data(), int32_t(bytes.size()), kCharSetAnsi);
    // A negative answer from the conversion becomes an empty text, which WriteHeadLines skips when
    // it is a name.
    bytes.resize(size_t(n < 0 ? 0 : n));
    return bytes;
}

int32_t FindHeaderField(const VArrayString* names, const char* name)
{
    // The test for an empty name must come before the next one, which reads the last character and
    // would otherwise read in front of the string.
    if (names == nullptr || name == nullptr || *name == 0 || names->GetCount() == 0)
        return 0;
    // A trailing "@" would be the comparison's wildcard.
    if (name[std::strlen(name) - 1] == '@')
        return 0;
    VStr<255> key(name);
    // The array's search finds by the system's comparison; a field is the one asked
    // for only when its letters match exactly but for case.
    for (int32_t start = 1; start <= names->GetCount();) {
        const int32_t found = names->FindString(key, start, true, kFindEqual);
        if (found <= 0)
            return 0;
        if (HeaderTextEquals(HeaderText(names, found), name))
            return found;
        // A hit that fails the exact test does not end the search. If element 2 is found but its
        // letters differ, the search goes on from 3, so a true match at 5 is still reached.
        start = found + 1;
    }
    return 0;
}

// The texts are string literals, so the caller must not free or change them.
const char* DefaultHttpReason(int32_t status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Contents";
    case 301: return "Moved Permanently.";
    case 302: return "Redirect.";
    case 400: return "Bad Request.";
    case 401: return "Authorization Required.";
    case 403: return "Forbidden.";
    case 404: return "Not Found";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Server Internal Error.";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Arg.";
    }
}

void GetServerName(char* out, bool bare)
{
    // The limit of 64 is fixed here, not taken from the caller's buffer. With its prefix the
    // present name takes 26 characters and the terminating zero.
    std::snprintf(out, 64, bare ? "%s" : "Server: %s", kWebServerName);
}

// A null pointer or a length of 0 or less holds no line end.
bool HasLineEnd(const void* bytes, int32_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; p != nullptr && i < length; ++i)
        if (p[i] == '\r' || p[i] == '\n')
            return true;
    return false;
}

void WriteStatusLine(TextBuffer* buffer, int16_t version, int32_t status, const char* reason, WebLogEntry* log)
{
    if (log)
        log->status = int16_t(status);
    const char* prefix = version == kHttpVersion09 ? "HTTP/0.9 " : version == kHttpVersion10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    // The longest prefix is 9 characters, a 32-bit number at most 11 and the space one, so 64
    // bytes cannot overflow.
    char line[64];
    std::snprintf(line, sizeof line, "%s%ld ", prefix, long(status));
    TextBufferAppendCString(buffer, line);
    // Version 0x100 with status 404 and no reason gives "HTTP/1.0 404 Not Found".
    const char* text = reason ? reason : DefaultHttpReason(status);
    // A reason from a caller is one line.
    const size_t n = std::strcspn(text, "\r\n");
    // Only the part before the first line end goes out: "Gone\r\nX: 1" gives n = 4 and writes
    // "Gone", so the rest cannot become a header line.
    TextBufferAppend(buffer, text, int32_t(n));
    TextBufferAppendCString(buffer, "\r\n");
}

void WriteHeadLines(TextBuffer* buffer, int32_t status, int32_t bodyLength, const VArrayString* names,
                    const VArrayString* values, WebLogEntry* log)
{
    // This is the length announced for the body; the bytes of the head are not in it.
    if (log)
        log->bytesSent = bodyLength;
    if (!Contains(names, "Server")) {
        char server[64];
        GetServerName(server, false);
        AppendLine(buffer, server);
    }
    if (!Contains(names, "Date")) {
        Str255 date;
        FormatHttpDate(date, kHttpDateNow);
        TextBufferAppendCString(buffer, "Date: ");
        // The date is a Pascal string: its length is in byte 0 and its text starts at byte 1.
        TextBufferAppend(buffer, date + 1, date[0]);
        TextBufferAppendCString(buffer, "\r\n");
    }
    if (status == 401 && !Contains(names, "WWW-Authenticate")) {
        // Zeroed, so that the realm has length 0 if no name is written into it.
        uint8_t realm[256] = {};
        gTransportServices.CurrentStructureName(realm);
        TextBufferAppendCString(buffer, "WWW-Authenticate: Basic realm=\"");
        // The encoded handle belongs to this function. When it is null the line is still
        // completed, with an empty realm.
        if (Handle encoded = EncodeWebTextDefault(realm + 1, realm[0], kWebEncodeHtml)) {
            TextBufferAppend(buffer, *encoded, TbHandleGetSize(encoded));
            TbHandleDispose(encoded);
        }
        TextBufferAppendCString(buffer, "\"\r\n");
    }
    // With a length of 0 or less neither default is written, though such fields from the caller
    // still go out below.
    if (bodyLength > 0) {
        if (!Contains(names, "Content-Length")) {
            char line[48];
            std::snprintf(line, sizeof line, "Content-Length: %ld", long(bodyLength));
            AppendLine(buffer, line);
        }
        if (!Contains(names, "Content-type"))
            AppendLine(buffer, "Content-type: text/xml");
    }
    // Names and values are paired by their 1-based index, so both arrays are needed; with either
    // one null no field is written.
    if (names != nullptr && values != nullptr) {
        for (int32_t i = 1; i <= names->GetCount(); ++i) {
            const std::string name = HeaderText(names, i);
            if (name.empty())
                continue;
            const std::string value = HeaderText(values, i);
            // The whole field is dropped here, unlike a reason, which is cut; the fields after it
            // are still written.
            if (HasLineEnd(name.data(), int32_t(name.size())) || HasLineEnd(value.data(), int32_t(value.size())))
                continue;
            TextBufferAppend(buffer, name.data(), int32_t(name.size()));
            TextBufferAppendCString(buffer, ": ");
            TextBufferAppend(buffer, value.data(), int32_t(value.size()));
            TextBufferAppendCString(buffer, "\r\n");
        }
    }
    // This empty line ends the head, so whatever is appended to the buffer afterwards is read as
    // body.
    TextBufferAppendCString(buffer, "\r\n");
}

void WriteResponseHead(TextBuffer* buffer, int16_t version, int32_t status, const char* reason, int32_t bodyLength,
                       const VArrayString* names, const VArrayString* values, WebLogEntry* log)
{
    // The status line has to be the first line in the buffer, so this order is fixed.
    WriteStatusLine(buffer, version, status, reason, log);
    WriteHeadLines(buffer, status, bodyLength, names, values, log);
}
