/*
 * Holds the fields of an HTTP head, parses them from bytes and writes them out as a response head.
 * Names and values sit in two parallel arrays searched by name, and a version, a status and a
 * chunked flag stand beside them. Parse fills these from a status line and field lines, the
 * setters add or replace single fields, and WriteHead settles pseudo fields, defaults and the
 * connection's fate before it hands all of it to the writer. The functions at the end work on the
 * current web context: they read request fields and write a head that forbids caching.
 */
#include "net/web/VHTTPHeader.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "net/transport/HttpFormats.h"
#include "net/web/VWebContext.h"
#include "net/web/WebSettings.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }


// A field's text: inline up to 255 bytes (every name and nearly every value), a text
// in a handle beyond, so that a head of a few fields makes no handles.
VString* NewAnsiText(const void* bytes, int32_t length)
{
    VString* text = length <= 255 ? static_cast<VString*>(new VAnsiStr<255>) : new VAnsiText;
    if (length > 0)
        text->FromAnsiBytes(bytes, 0, length);
    return text;
}

// The leading decimal number of a text (after blanks), 0 when there is none.
int32_t LeadingNumber(const std::string& text)
{
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

// Takes an unsigned byte because isalnum is undefined for negative values. A blank is not a name
// character, so "My Name: x" stops the field scan at the blank.
bool IsHeaderNameChar(uint8_t c)
{
    return std::isalnum(c) || c == ',' || c == '-' || c == '_';
}

// Nothing takes the place of a removed byte: "a\r\nb" becomes "ab".
std::string StripLineEnds(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        if (c != '\r' && c != '\n')
            out.push_back(c);
    return out;
}

// Scans "name: value" lines and appends each pair to the arrays; without both arrays it only
// measures. On a full head, `consumed` reaches past the blank line. On a line that is no field it
// stops at that line's start, and when the bytes run out it covers them all, both times with
// `incomplete` set. Fields found before such a stop stay in the arrays. "A: b\r\n\r\n" gives one
// field and 8 consumed bytes.
HeaderParseResult ParseHeaderLines(const uint8_t* start, const uint8_t* end, VArrayString* names,
                                   VArrayString* values)
{
    HeaderParseResult result;
    if (start == nullptr || end <= start)
        return result;
    // Bytes with no colon near their start are taken as no head at all, and nothing is appended.
    // The minimum keeps the search within the bytes given.
    const int32_t window = int32_t(std::min<ptrdiff_t>(end - start, kHeaderColonWindow));
    if (std::memchr(start, ':', size_t(window)) == nullptr)
        return result;
    const uint8_t* p = start;
    for (;;) {
        // The previous line's end is already skipped, so two line-end bytes here are the blank
        // line that closes the head.
        if (end - p >= 2 && IsLineEnd(p[0]) && IsLineEnd(p[1])) {
            result.consumed = int32_t(p + 2 - start);
            return result;
        }
        const uint8_t* line = p;
        while (p < end && IsHeaderNameChar(*p))
            ++p;
        // An empty name, a foreign character or a missing colon ends the scan.
        if (p == line || p >= end || *p != ':') {
            result.incomplete = true;
            result.consumed = int32_t(line - start);
            return result;
        }
        const uint8_t* nameEnd = p;
        ++p;
        while (p < end && IsBlank(*p))
            ++p;
        const uint8_t* value = p;
        while (p < end && !IsLineEnd(*p))
            ++p;
        if (names && values) {
            names->AppendValuePtr(NewAnsiText(line, int32_t(nameEnd - line)));
            values->AppendValuePtr(NewAnsiText(value, int32_t(p - value)));
        }
        // Takes two bytes at most: of "\r\n\r\n" the second pair must remain for the blank-line
        // test above.
        for (int i = 0; i < 2 && p < end && IsLineEnd(*p); ++i)
            ++p;
        if (p >= end) {
            result.incomplete = true;
            result.consumed = int32_t(end - start);
            return result;
        }
    }
}

// ---- VHTTPHeader ----

VHTTPHeader::VHTTPHeader() : fNames(new VArrayString), fValues(new VArrayString) { }

VHTTPHeader::~VHTTPHeader()
{
    delete fNames;
    delete fValues;
}

void VHTTPHeader::Clear()
{
    // The arrays keep their room for the next request's fields.
    fNames->SetCount(0);
    // Both arrays must shrink together, since a value is found by its name's index.
    fValues->SetCount(0);
    fVersion = kHttpVersion10;
    fChunked = 0;
    fStatus = 200;
}

bool VHTTPHeader::HasField(const char* name) const { return FindHeaderField(fNames, name) > 0; }

// An absent field leaves `out` as it was, so a caller may preset a default.
bool VHTTPHeader::GetField(const char* name, std::string& out) const
{
    const int32_t i = FindHeaderField(fNames, name);
    if (i <= 0)
        return false;
    out = HeaderText(fValues, i);
    return true;
}

bool VHTTPHeader::GetField(const char* name, VString& out) const
{
    std::string bytes;
    if (!GetField(name, bytes))
        return false;
    out.FromAnsiBytes(bytes.data(), 0, int32_t(bytes.size()));
    return true;
}

// Replaces the value of a field already there, keeping its place and the spelling of its name, or
// appends a new pair. A null value is accepted with length 0 and gives an empty field. On false
// nothing has changed.
bool VHTTPHeader::SetField(const void* name, int32_t nameLength, const void* value, int32_t valueLength)
{
    if (name == nullptr || nameLength <= 0 || valueLength < 0 || (valueLength > 0 && value == nullptr))
        return false;
    // A line end inside a name or value would close the field early and let the rest pass as a
    // further header line.
    if (HasLineEnd(name, nameLength) || HasLineEnd(value, valueLength))
        return false;
    const std::string key(static_cast<const char*>(name), size_t(nameLength));
    // The search below takes a C string and would see just the part before a zero byte.
    if (std::memchr(key.data(), 0, key.size()) != nullptr)
        return false;
    const int32_t i = FindHeaderField(fNames, key.c_str());
    if (i > 0) {
        fValues->SetValuePtrAt(NewAnsiText(value, valueLength), i);
        return true;
    }
    fNames->AppendValuePtr(NewAnsiText(name, nameLength));
    fValues->AppendValuePtr(NewAnsiText(value, valueLength));
    return true;
}

bool VHTTPHeader::SetFieldText(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    return SetField(name, int32_t(std::strlen(name)), value, int32_t(std::strlen(value)));
}

// Blanks the name but keeps the entry and its value, so the arrays stay paired and later indexes
// do not move. Removing B from A, B, C leaves three entries, the second nameless. One call blanks
// one entry, so a repeated field needs several.
void VHTTPHeader::RemoveField(const char* name)
{
    const int32_t i = FindHeaderField(fNames, name);
    if (i > 0)
        fNames->SetValuePtrAt(NewAnsiText(nullptr, 0), i);
}

// Answers 0 for an absent field, for a length of 0 and for a text without a leading number;
// HasField tells the first apart.
int32_t VHTTPHeader::GetContentLength() const
{
    std::string value;
    return GetField("Content-Length", value) ? LeadingNumber(value) : 0;
}

void VHTTPHeader::SetContentLength(int32_t n)
{
    SetFieldText("Content-Length", std::to_string(n).c_str());
}

void VHTTPHeader::SetLastModified()
{
    Str255 date;
    FormatHttpDate(date, kHttpDateNow);
    // The date is a Pascal string: its length is in the first byte and its text starts at the
    // second. 13 is the length of the field's name.
    SetField("Last-Modified", 13, date + 1, date[0]);
}

void VHTTPHeader::SetExpires(int16_t mode)
{
    Str255 date;
    FormatHttpDate(date, mode);
    // An empty date sets nothing, and an Expires field already there stays.
    if (date[0] > 0)
        SetField("Expires", 7, date + 1, date[0]);
}

void VHTTPHeader::SetContentType()
{
    const int32_t set = TheWebSettings().characterSet;
    if (set == kWebUserDefinedCharset)
        return;
    Str255 name = {};
    // The setting counts from 0 and the list from 1, so set 0 takes item 1.
    TbStringListGetItem(name, kWebCharsetNamesList, int16_t(set + 1));
    if (name[0] == 0)
        return;
    std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    // Cuts a remark in parentheses together with the character before it: in "Latin (x)" the
    // parenthesis is at index 6, and 5 characters, "Latin", remain.
    const size_t open = text.find('(');
    if (open != std::string::npos && open + 1 > 2)
        text.resize(open - 1);
    SetFieldText("Content-Type", ("text/html;Charset=" + text).c_str());
}

// Either sign is enough: the flag set by SetChunked, or a field that came in through Parse or
// SetField.
bool VHTTPHeader::IsChunked() const
{
    if (fChunked)
        return true;
    std::string value;
    return GetField("Transfer-Encoding", value) && HeaderTextEquals(value, "chunked");
}

void VHTTPHeader::SetChunked()
{
    fChunked = 1;
    SetFieldText("Transfer-Encoding", "chunked");
}

bool VHTTPHeader::FallBackFromChunked()
{
    if (!IsChunked() || fVersion > 271)
        return false;
    // Cleared, so that the body really goes buffered with its length.
    fChunked = 0;
    // Parse appends repeated fields without merging them, so one removal may not be enough. A
    // single one left over would make IsChunked true again.
    while (HasField("Transfer-Encoding"))
        RemoveField("Transfer-Encoding");
    return true;
}

// Reads an optional status line and then the fields, and returns how many bytes it used. Fields
// are added to those already held, so a fresh start needs Clear first.
int32_t VHTTPHeader::Parse(const void* bytes, int32_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p == nullptr || length <= 0)
        return 0;
    int32_t pos = 0;
    // The length test comes first and covers the version bytes compared below.
    if (length > 8 && std::tolower(p[0]) == 'h' && std::tolower(p[1]) == 't' && std::tolower(p[2]) == 't' &&
        std::tolower(p[3]) == 'p' && p[4] == '/') {
        int16_t version = 0;
        if (std::memcmp(p + 5, "1.1", 3) == 0)
            version = kHttpVersion11;
        else if (std::memcmp(p + 5, "1.0", 3) == 0)
            version = kHttpVersion10;
        else if (std::memcmp(p + 5, "0.9", 3) == 0)
            version = kHttpVersion09;
        // With an unknown version the position stays 0. The line then goes to the field scan,
        // which stops at its slash and adds no field.
        if (version != 0) {
            fVersion = version;
            pos = 8;
            while (pos < length && IsBlank(p[pos]))
                ++pos;
            // For "HTTP/1.1 404 Not Found" the digits start at index 9 and give 4 * 100 + 0 * 10 +
            // 4 = 404. The reason text after them is skipped unread.
            if (pos + 3 < length && std::isdigit(p[pos]) && std::isdigit(p[pos + 1]) && std::isdigit(p[pos + 2])) {
                SetStatus((p[pos] - '0') * 100 + (p[pos + 1] - '0') * 10 + (p[pos + 2] - '0'));
                pos += 3;
            }
            while (pos < length && !IsLineEnd(p[pos]))
                ++pos;
            while (pos < length && IsLineEnd(p[pos]))
                ++pos;
        }
    }
    const HeaderParseResult lines = ParseHeaderLines(p + pos, p + length, fNames, fValues);
    return pos + lines.consumed;
}

// Settles the head and then writes it. The order matters: the pseudo fields fix the status, a
// Location may change it, and the connection choice depends on the result. The changes remain in
// the object afterwards.
void VHTTPHeader::WriteHead(TextBuffer* buffer)
{
    // X-STATUS is read second and so wins when both are present. Both are removed, because they
    // are instructions to this method and not fields for the client.
    for (const char* pseudo : { "Status", "X-STATUS" }) {
        std::string value;
        if (GetField(pseudo, value)) {
            SetStatus(LeadingNumber(value));
            RemoveField(pseudo);
        }
    }
    std::string version;
    if (GetField("X-VERSION", version)) {
        if (HeaderTextEquals(version, "HTTP/1.0"))
            fVersion = kHttpVersion10;
        else if (HeaderTextEquals(version, "HTTP/0.9"))
            fVersion = kHttpVersion09;
        else
            fVersion = kHttpVersion11;
        RemoveField("X-VERSION");
    }
    if (GetContentLength() != 0 && !HasField("Content-Type"))
        SetFieldText("Content-Type", "text/html");
    // A Location needs a redirect status to be followed: 200 becomes 302, while 301 stays, since
    // 301 / 100 is 3.
    if (HasField("Location") && fStatus / 100 != 3)
        fStatus = 302;
    SayWhetherConnectionStays();
    WriteResponseHead(buffer, fVersion, fStatus, nullptr, 0, fNames, fValues);
}

void VHTTPHeader::SayWhetherConnectionStays()
{
    VWebContext* context = CurrentWebContext();
    // Just the response header of the current context speaks for the connection; other headers are
    // written without this step.
    if (context == nullptr || context->responseHeader != this)
        return;
    std::string value;
    if (!GetField("Connection", value)) {
        // Only a body of known end lets the client find the next answer.
        const bool framed = HasField("Content-Length") || IsChunked() || fStatus == 204 || fStatus == 304;
        value = framed && context->KeepConnectionAlive() ? "Keep-Alive" : "close";
        SetFieldText("Connection", value.c_str());
    }
    // Also reached for a Connection field set beforehand, so the context learns of a close the
    // page itself asked for.
    if (!HeaderTextEquals(value, "Keep-Alive"))
        context->closeAnnounced = 1;
}

// ---- request accessors ----

bool ParseHttpDate(const char* text, HttpDateRecord* out)
{
    static const char* kDays[7] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* kMonths[12] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // The last column read for the fields is 25, so a text of 25 characters keeps those reads in
    // bounds.
    if (text == nullptr || std::strlen(text) < 25 || out == nullptr)
        return false;
    auto number = [&](int from, int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const uint8_t c = uint8_t(text[from - 1 + i]);
            // The -1 for a non-digit needs no test of its own: the range checks below refuse it
            // for each field.
            if (!std::isdigit(c))
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    // Gives the name's place from 1, or 0 when none matches, without regard to case: "mar" gives
    // 3.
    auto find = [&](const char* const* names, int count, int at) {
        for (int i = 0; i < count; ++i)
            if (strncasecmp(text + at - 1, names[i], 3) == 0)
                return i + 1;
        return 0;
    };
    HttpDateRecord d;
    d.dayOfWeek = int16_t(find(kDays, 7, 1));
    d.day = int16_t(number(6, 2));
    d.month = int16_t(find(kMonths, 12, 9));
    d.year = int16_t(number(13, 4));
    d.hour = int16_t(number(18, 2));
    d.minute = int16_t(number(21, 2));
    d.second = int16_t(number(24, 2));
    if (d.dayOfWeek == 0 || d.month == 0 || d.year <= 0)
        return false;
    // Years divisible by 100 are leap only when 400 divides them too: 1900 allows 28 days in
    // February, 2000 allows 29.
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    static const int kMonthDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const int monthDays = kMonthDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
    // Each field in its range (a leap second allowed), and the zone GMT, which an
    // old client may follow with "; length=...".
    if (d.day < 1 || d.day > monthDays || d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 ||
        d.second < 0 || d.second > 60)
        return false;
    const size_t length = std::strlen(text);
    if (length < 29 || text[25] != ' ' || std::strncmp(text + 26, "GMT", 3) != 0 ||
        (length > 29 && text[29] != ' ' && text[29] != ';'))
        return false;
    *out = d;
    return true;
}

bool GetIfModifiedSince(HttpDateRecord* out)
{
    VWebContext* context = CurrentWebContext();
    std::string value;
    if (context == nullptr || !context->GetHeader("If-Modified-Since", value))
        return false;
    // Harmless to the result, since the date parser looks at no character past the 30th.
    if (value.size() > 255)
        value.resize(255);
    return ParseHttpDate(value.c_str(), out);
}

// Null when no web context is current.
Handle GetUserAgent()
{
    VWebContext* context = CurrentWebContext();
    return context ? context->GetHeaderHandle("User-Agent") : nullptr;
}

// Replaces the caching fields of the current response and writes its head. Without a current
// response header nothing reaches the buffer.
void WriteNoCacheHead(TextBuffer* buffer, int32_t length)
{
    VWebContext* context = CurrentWebContext();
    if (context == nullptr || context->responseHeader == nullptr)
        return;
    VHTTPHeader& header = *context->responseHeader;
    header.SetLastModified();
    header.SetExpires(kHttpDateTomorrow);
    header.SetFieldText("Pragma", "no-cache");
    // A negative length means it is not known; no Content-Length is set then, and one already
    // there stays.
    if (length >= 0)
        header.SetContentLength(length);
    header.SetContentType();
    // Comes last, because fields set after the head is written would not be in it.
    header.WriteHead(buffer);
}
