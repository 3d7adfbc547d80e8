// The one header model of the web server: an ordered list of fields held as two
// parallel string arrays (names, values), the grammar that fills it from received or
// written bytes, and VHTTPHeader, the response header of a connection with its
// pseudo-fields and the writing of the response head.
//
// - Duplicate names stay separate entries; every lookup takes the first match, with
//   letters compared without regard to case.
// - Removing a field empties its name in place: an entry with an empty name never
//   matches and is never written.
// - Texts are the received bytes read as ANSI text, and go out byte for byte.
// - A name or value holding CR or LF is refused by SetField: a method cannot split
//   the response (StripLineEnds serves a value that must go out anyway).
#pragma once

#include "framework/core/VObject.h"
#include "net/transport/HttpResponseHead.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class VArrayString;
class VString;
struct TextBuffer;

inline constexpr int32_t kHeaderColonWindow = 150;

// Name characters: letters, digits, ",", "-" and "_".
bool IsHeaderNameChar(uint8_t c);

struct HeaderParseResult {
    bool incomplete = false;
    int32_t consumed = 0; // bytes from the block start; 0 when nothing was parsed
};
// The header-line grammar over [start, end): "name: value" lines up to an empty line.
// A continuation line, a line without ":" or a block that ends before the empty line
// answers incomplete, with consumed at that line (or the end).
HeaderParseResult ParseHeaderLines(const uint8_t* start, const uint8_t* end, VArrayString* names,
                                   VArrayString* values);

// The bytes with every CR and LF left out.
std::string StripLineEnds(const std::string& bytes);

class VHTTPHeader : public VObject {
public:
    VHTTPHeader();
    ~VHTTPHeader() override;
    // Back to the state of a new header: no fields, version 256, status 200.
    void Clear();
    VHTTPHeader(const VHTTPHeader&) = delete;
    VHTTPHeader& operator=(const VHTTPHeader&) = delete;

    // status := code, or 500 when code is 0.
    void SetStatus(int32_t code) { fStatus = code == 0 ? 500 : code; }
    int32_t GetStatus() const { return fStatus; }
    int16_t GetVersion() const { return fVersion; }
    void SetVersion(int16_t version) { fVersion = version; }

    bool HasField(const char* name) const;
    bool GetField(const char* name, VString& out) const;
    bool GetField(const char* name, std::string& out) const;
    // Replaces the value of the first field of that name, else appends the field.
    // False, with nothing changed, for an empty name or a name or value with CR or LF.
    bool SetField(const void* name, int32_t nameLength, const void* value, int32_t valueLength);
    bool SetFieldText(const char* name, const char* value);
    void RemoveField(const char* name);

    // "Content-Length" as a number (its leading digits); 0 when absent.
    int32_t GetContentLength() const;
    void SetContentLength(int32_t n);
    void SetLastModified();
    // Nothing when the date of the mode is empty.
    void SetExpires(int16_t mode);
    // "text/html;Charset=<name>" from the web character set; none for the user's set.
    void SetContentType();

    bool IsChunked() const;
    void SetChunked();
    // A chunked response to an HTTP/1.0 (or older) client: the chunked flag and
    // "Transfer-Encoding" go, so the body is sent buffered with its length.
    bool FallBackFromChunked();

    // An optional status line and header lines at the start of a method's output; the
    // bytes consumed (0 when it holds no head).
    int32_t Parse(const void* bytes, int32_t length);
    // Applies "Status", "X-STATUS", "X-VERSION" and "Location" and writes the head.
    void WriteHead(TextBuffer* buffer);

    VArrayString* Names() const { return fNames; }
    VArrayString* Values() const { return fValues; }

private:
    // The head of the current request's answer says whether the connection stays
    // ("Keep-Alive") or closes ("close"), unless the method said it; an answer that
    // says anything but Keep-Alive is followed by the close.
    void SayWhetherConnectionStays();

    int16_t fVersion = kHttpVersion10;
    uint8_t fChunked = 0;
    VArrayString* fNames = nullptr;
    VArrayString* fValues = nullptr;
    int32_t fStatus = 200;
};

// "If-Modified-Since" of the current request, parsed.
struct HttpDateRecord {
    int16_t dayOfWeek = 0; // 1 Sunday .. 7
    int16_t day = 0;
    int16_t month = 0;
    int16_t year = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
};
// The fixed-position RFC 1123 form only ("Sun, 06 Nov 1994 08:49:37 GMT"): every
// field within its range (the day within its month), the zone "GMT"; anything else
// is no date.
bool ParseHttpDate(const char* text, HttpDateRecord* out);
bool GetIfModifiedSince(HttpDateRecord* out);
// A new handle with the request's "User-Agent", or null.
Handle GetUserAgent();
// The standard head of generated pages on the current context's header (length < 0:
// no "Content-Length").
void WriteNoCacheHead(TextBuffer* buffer, int32_t length);
