/*
 * Checks the response side of the web server: how a head is read out of a method's output, how one
 * is written, and how output reaches a client. The tests of VHTTPHeader alone build a header
 * locally and compare its stored fields or its written text. The others first push request text
 * through the fixture's Parse, because the client's version and fields come from there, then read
 * the results from Context(), Capture().sent or m_web. TheWebSettings() is shared state, so a test
 * that depends on the character set assigns it before the call that reads it.
 */
#include "net/web/VHTTPHeader.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VText.h"
#include "net/transport/HttpFormats.h"
#include "net/transport/HttpResponseHead.h"
#include "net/web/WebSettings.h"

#include "tests/net/web/ConnectionFixture.h"

namespace {

using namespace webtest;

using VHTTPHeaderTest = ConnectionFixture;

// Gives the head as a string of its own, so callers can search it after the buffer is gone. The
// text is taken by pointer and length, and the copy has to be made before FreeTextBuffer releases
// the bytes.
std::string HeadOf(VHTTPHeader& header)
{
    TextBuffer buffer;
    TextBufferInit(&buffer, false, false);
    header.WriteHead(&buffer);
    std::string text(*buffer.handle, size_t(buffer.length));
    FreeTextBuffer(&buffer);
    return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Parse returns how many bytes belong to the head and leaves status 200 and version 256 where the
// output names none. Versions are numbers here: 144 goes with HTTP/0.9, 256 with HTTP/1.0 and 272
// with HTTP/1.1, in hex 0x90, 0x100 and 0x110.
TEST_F(VHTTPHeaderTest, TheHeadOfAMethodsOutput)
{
    // The rows cover the fallbacks too. Status 000 turns into 500, and an unknown version such as
    // HTTP/2.0 makes the whole text body, its field lines included. When a later line breaks the
    // head, the fields before it are kept and the body starts at the broken line. A colon that
    // comes only after 160 characters does not make a field.
    struct Case {
        std::string output;
        int32_t status;
        int16_t version;
        std::vector<std::string> fields; // name=value
        std::string body;
    } cases[] = {
        { "HTTP/1.0 404 x\r\nX-A: 1\r\n\r\nabcd", 404, 256, { "X-A=1" }, "abcd" },
        { "http/1.1 201\r\n\r\nok", 201, 272, {}, "ok" }, // no byte after the digits but the line end
        { "HTTP/1.0 000 zero\r\n\r\n.", 500, 256, {}, "." },
        { "HTTP/2.0 404 x\r\nA: 1\r\n\r\nb", 200, 256, {}, "HTTP/2.0 404 x\r\nA: 1\r\n\r\nb" },
        { "<html><body>no head</body></html>", 200, 256, {}, "<html><body>no head</body></html>" },
        { "Content-Type: text/plain\r\nX-B:two words \r\n\r\nbody: with colon", 200, 256,
          { "Content-Type=text/plain", "X-B=two words " }, "body: with colon" },
        { "X-A: 1\r\n<p>after a broken head</p>", 200, 256, { "X-A=1" }, "<p>after a broken head</p>" },
        { std::string(160, 'x') + ": late colon\r\n\r\n", 200, 256, {}, std::string(160, 'x') + ": late colon\r\n\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        VHTTPHeader header;
        // Worked example: "HTTP/1.1 201\r\n\r\nok" has 12 bytes of status line and two line ends
        // of 2 bytes each, so 16 bytes are consumed and "ok" is left. With no head at all the
        // result is 0 and the output stays whole.
        const int32_t consumed = header.Parse(c.output.data(), int32_t(c.output.size()));
        EXPECT_EQ(header.GetStatus(), c.status);
        EXPECT_EQ(header.GetVersion(), c.version);
        std::vector<std::string> fields;
        // Names and values are parallel arrays counted from 1, so one index reads both halves of a
        // field. Starting at 0 or stopping before GetCount() would miss the last entry.
        for (int32_t i = 1; i <= header.Names()->GetCount(); ++i)
            fields.push_back(HeaderText(header.Names(), i) + "=" + HeaderText(header.Values(), i));
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(c.output.substr(size_t(consumed)), c.body);
    }
}

// Some fields steer the status line instead of being sent. Status, X-STATUS and X-VERSION replace
// what the header holds and are left out of the head, while Location is sent and turns a plain 200
// into 302. An explicit Status wins over that, so Location with Status 301 gives 301.
TEST_F(VHTTPHeaderTest, PseudoFieldsWhenTheHeadIsWritten)
{
    // Details the rows pin down: X-STATUS 403 beats Status 404, text after the digits is ignored,
    // and status 0 becomes 500. An X-VERSION that is not known, such as HTTP/3, gives HTTP/1.1
    // even where the header was set to 256. A Content-Length brings a default Content-Type along
    // unless one is present in whatever case.
    struct Case {
        std::vector<std::pair<const char*, const char*>> fields;
        int16_t version;
        const char* statusLine;
        // Both lists are matched as plain substrings, with regard to case. That is why the last
        // row names "Content-Type" and "Content-type" separately.
        std::vector<std::string> present, absent;
    } cases[] = {
        { { { "Location", "/elsewhere" } }, 272, "HTTP/1.1 302 Redirect.\r\n", { "Location: /elsewhere\r\n" }, {} },
        { { { "Location", "/x" }, { "Status", "301" } }, 272, "HTTP/1.1 301 Moved Permanently.\r\n", {}, { "Status:" } },
        { { { "X-VERSION", "http/1.0" } }, 272, "HTTP/1.0 200 OK\r\n", {}, { "X-VERSION" } },
        { { { "X-VERSION", "HTTP/0.9" } }, 272, "HTTP/0.9 200 OK\r\n", {}, {} },
        { { { "X-VERSION", "HTTP/3" } }, 256, "HTTP/1.1 200 OK\r\n", {}, {} },
        { { { "Status", "0" } }, 272, "HTTP/1.1 500 Server Internal Error.\r\n", {}, { "Status" } },
        { { { "Status", "404 gone" }, { "X-STATUS", "403" } }, 272, "HTTP/1.1 403 Forbidden.\r\n", {}, { "X-STATUS" } },
        { { { "Status", "999" } }, 272, "HTTP/1.1 999 Arg.\r\n", {}, {} },
        { { { "Content-Length", "5" } }, 272, "HTTP/1.1 200 OK\r\n", { "Content-Type: text/html\r\n" }, {} },
        { { { "Content-Length", "5" }, { "content-type", "text/plain" } }, 272, "HTTP/1.1 200 OK\r\n",
          { "content-type: text/plain\r\n" }, { "text/html" } },
        { {}, 272, "HTTP/1.1 200 OK\r\n", {}, { "Content-Type", "Content-Length", "Content-type" } },
    };
    for (const Case& c : cases) {
        VHTTPHeader header;
        header.SetVersion(c.version);
        for (const auto& [name, value] : c.fields)
            ASSERT_TRUE(header.SetFieldText(name, value));
        const std::string head = HeadOf(header);
        SCOPED_TRACE(head);
        // rfind with position 0 can match only at the very start, so this is a prefix test: the
        // status line has to be the first thing in the head.
        EXPECT_EQ(head.rfind(c.statusLine, 0), 0u);
        // The leading line end in the pattern proves that the field starts a line of its own and
        // is not part of another field's value.
        EXPECT_TRUE(Contains(head, "\r\nServer: 7Q_Netlumen_D/2004\r\n"));
        EXPECT_TRUE(Contains(head, "\r\nDate: "));
        EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
        for (const std::string& p : c.present)
            EXPECT_TRUE(Contains(head, p)) << p;
        for (const std::string& a : c.absent)
            EXPECT_FALSE(Contains(head, a)) << a;
    }
}

// WriteResponseHead builds a head from arguments instead of a VHTTPHeader. Version 0 means
// HTTP/1.1, and a null reason picks the standard text for the status. Default lines for Server,
// Date, length and challenge appear only where the field list has none of its own, compared
// without case: "content-length: 3" suppresses the default length line but not the default type.
TEST_F(VHTTPHeaderTest, ResponseHeads)
{
    // Fills the two parallel arrays. An empty name is appended like the others, so that the
    // indexes stay in step, and leaving it out is up to the writer under test. The byte counts are
    // passed along, so line ends inside a name or value arrive unchanged.
    auto fields = [](std::vector<std::pair<std::string, std::string>> list, VArrayString& names, VArrayString& values) {
        for (auto& [n, v] : list) {
            auto* name = new VAnsiText;
            name->FromAnsiBytes(n.data(), 0, int32_t(n.size()));
            auto* value = new VAnsiText;
            value->FromAnsiBytes(v.data(), 0, int32_t(v.size()));
            names.AppendValuePtr(name);
            values.AppendValuePtr(value);
        }
    };
    struct Case {
        int16_t version;
        int32_t status;
        const char* reason;
        // With 0 neither a Content-Length nor a Content-type line is written. A positive length
        // adds both, with text/xml as the type.
        int32_t bodyLength;
        std::vector<std::pair<std::string, std::string>> fields;
        std::string expected; // with "<date>" for the Date line's value
    } cases[] = {
        { 0, 401, nullptr, 0, {},
          "HTTP/1.1 401 Authorization Required.\r\nServer: 7Q_Netlumen_D/2004\r\nDate: <date>\r\n"
          "WWW-Authenticate: Basic realm=\"Site.7QB\"\r\n\r\n" },
        { 256, 401, nullptr, 0, { { "WWW-Authenticate", "Basic realm=\"own\"" }, { "Date", "d" } },
          "HTTP/1.0 401 Authorization Required.\r\nServer: 7Q_Netlumen_D/2004\r\n"
          "WWW-Authenticate: Basic realm=\"own\"\r\nDate: d\r\n\r\n" },
        { 0, 999, nullptr, 0, { { "Date", "d" } }, "HTTP/1.1 999 Arg.\r\nServer: 7Q_Netlumen_D/2004\r\nDate: d\r\n\r\n" },
        { 144, 200, "Fine", 12, { { "Date", "d" }, { "Server", "Other/1" } },
          "HTTP/0.9 200 Fine\r\nContent-Length: 12\r\nContent-type: text/xml\r\nDate: d\r\nServer: Other/1\r\n\r\n" },
        { 272, 500, nullptr, 3, { { "Date", "d" }, { "", "left out" }, { "content-length", "3" } },
          "HTTP/1.1 500 Server Internal Error.\r\nServer: 7Q_Netlumen_D/2004\r\nContent-type: text/xml\r\n"
          "Date: d\r\ncontent-length: 3\r\n\r\n" },
        // A value or name that holds a line end is never written.
        { 272, 302, "Split\r\nX-Evil: 1", 0,
          { { "Date", "d" }, { "Location", "/a\r\nSet-Cookie: s=1" }, { "X\nY", "1" }, { "X-Ok", "2" } },
          "HTTP/1.1 302 Split\r\nServer: 7Q_Netlumen_D/2004\r\nDate: d\r\nX-Ok: 2\r\n\r\n" },
    };
    for (const Case& c : cases) {
        VArrayString names, values;
        fields(c.fields, names, values);
        TextBuffer buffer;
        TextBufferInit(&buffer, false, false);
        WebLogEntry log;
        WriteResponseHead(&buffer, c.version, c.status, c.reason, c.bodyLength, &names, &values, &log);
        std::string head(*buffer.handle, size_t(buffer.length));
        FreeTextBuffer(&buffer);
        const size_t date = head.find("Date: ");
        std::string expected = c.expected;
        // The clock's value can't be known beforehand, so it is copied from the head into the
        // expected text and only its length is checked. The 6 is the length of "<date>" in one
        // place and of "Date: " in the others. Rows that give their own Date have no mark and are
        // compared as they stand.
        if (const size_t mark = expected.find("<date>"); mark != std::string::npos) {
            ASSERT_NE(date, std::string::npos);
            const size_t end = head.find("\r\n", date);
            expected.replace(mark, 6, head.substr(date + 6, end - date - 6));
            EXPECT_EQ(head.substr(date + 6, end - date - 6).size(), 29u); // "Sun, 06 Nov 1994 08:49:37 GMT"
        }
        EXPECT_EQ(head, expected);
        // The log takes the status and body length as passed in, also for a status without a
        // standard text such as 999.
        EXPECT_EQ(log.status, c.status);
        EXPECT_EQ(log.bytesSent, c.bodyLength);
    }
}

// A name or value with a line end would start a new line in the head, so SetFieldText turns it
// down and stores nothing, as it does an empty name. StripLineEnds takes the other way: it drops
// the CR and LF and joins what is left.
TEST_F(VHTTPHeaderTest, FieldsWithLineEndsAreRefusedAndLookupsIgnoreCase)
{
    VHTTPHeader header;
    EXPECT_FALSE(header.SetFieldText("Location", "/a\r\nSet-Cookie: s=1"));
    EXPECT_FALSE(header.SetFieldText("X-A\n", "1"));
    EXPECT_FALSE(header.SetFieldText("", "1"));
    EXPECT_EQ(header.Names()->GetCount(), 0);
    EXPECT_EQ(StripLineEnds("/a\r\nSet-Cookie: s=1"), "/aSet-Cookie: s=1");

    ASSERT_TRUE(header.SetFieldText("X-Name", "1"));
    ASSERT_TRUE(header.SetFieldText("x-name", "2")); // replaces
    EXPECT_EQ(header.Names()->GetCount(), 1);
    std::string value;
    ASSERT_TRUE(header.GetField("X-NAME", value));
    EXPECT_EQ(value, "2");
    header.RemoveField("X-Name");
    EXPECT_FALSE(header.HasField("X-Name"));
    EXPECT_EQ(header.Names()->GetCount(), 1); // the entry stays with an empty name
    // The value may still sit beside the emptied name, so the written head is searched for the
    // value and not for the name.
    EXPECT_FALSE(Contains(HeadOf(header), ": 2"));

    EXPECT_EQ(header.GetContentLength(), 0);
    header.SetContentLength(1234);
    EXPECT_EQ(header.GetContentLength(), 1234);
    // Status 0 is stored as 500, the same rule Parse applies to "000".
    header.SetStatus(0);
    EXPECT_EQ(header.GetStatus(), 500);
}

TEST_F(VHTTPHeaderTest, TheContentTypeNamesTheWebCharacterSet)
{
    struct Case {
        int32_t set;
        const char* type; // null: no field
    } cases[] = {
        { 0, "text/html;Charset=ISO-8859-1" },
        { 1, "text/html;Charset=Shift_JIS" },
        { 5, "text/html;Charset=windows-1252" },
        { 4, nullptr },
        { 40, nullptr }, // no such name
    };
    for (const Case& c : cases) {
        // The setting is global and is read when SetContentType runs, so it has to be assigned
        // first. Numbers 4 and 40 show that a set without a usable name adds no field at all,
        // rather than a type without its Charset.
        TheWebSettings().characterSet = c.set;
        VHTTPHeader header;
        header.SetContentType();
        std::string value;
        EXPECT_EQ(header.GetField("Content-Type", value), c.type != nullptr) << c.set;
        // The comparison is skipped for the null rows because a std::string must not be compared
        // with a null pointer.
        if (c.type) {
            EXPECT_EQ(value, c.type);
        }
    }
}

// The fallback depends on the version, so SetVersion has to come before it. For HTTP/1.1 it
// returns false and leaves the header chunked; for HTTP/1.0, which has no chunked coding, it
// returns true and takes Transfer-Encoding away so the client is not told of a coding it can't
// read.
TEST_F(VHTTPHeaderTest, ChunkedFallsBackToBufferedForAnHttp10Client)
{
    VHTTPHeader header;
    header.SetChunked();
    EXPECT_TRUE(header.IsChunked());
    header.SetVersion(kHttpVersion11);
    EXPECT_FALSE(header.FallBackFromChunked());
    header.SetVersion(kHttpVersion10);
    EXPECT_TRUE(header.FallBackFromChunked());
    EXPECT_FALSE(header.IsChunked());
    EXPECT_FALSE(header.HasField("Transfer-Encoding"));

    VHTTPHeader byField;
    // Chunking is recognised from the field itself, with its value compared without case, so a
    // method that sets the field by hand gets the same result as SetChunked.
    byField.SetFieldText("Transfer-Encoding", "CHUNKED");
    EXPECT_TRUE(byField.IsChunked());
}

// The whole response a method streams, as the client receives it.
struct Streamed {
    // One entry is one WriteResponse call. The first holds the head the method wrote, and later
    // ones are body only.
    std::vector<std::string> writes;
    bool chunked;
    const char* request;
};

// Runs a whole exchange against the captured connection: parse the request, write the pieces,
// finish. The request matters because its version decides between chunks and a buffered body.
class StreamingTest : public ConnectionFixture {
protected:
    // Returns everything captured so far, not just this exchange, so a second call in one test
    // needs Capture().sent cleared first. The parse is checked with EXPECT_TRUE because the ASSERT
    // macros need a function that returns void.
    std::string Stream(const Streamed& s)
    {
        EXPECT_TRUE(Parse(s.request));
        for (const std::string& w : s.writes)
            Context().WriteResponse(w.data(), int32_t(w.size()), s.chunked);
        // Only here is it known that no more output follows. The closing chunk, or the length of a
        // buffered body, depends on that.
        Context().FinishResponse();
        return Capture().sent;
    }
    // The 4 steps over the blank line that ends the head. Body and Head both need a response that
    // contains that blank line, and together they give back the whole text.
    static std::string Body(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }
    static std::string Head(const std::string& response) { return response.substr(0, response.find("\r\n\r\n") + 4); }
};

TEST_F(StreamingTest, ChunkedOutputToAnHttp11Client)
{
    const std::string out = Stream({ { "Content-Type: text/plain\r\n\r\nab", "cdefghijklmnopqrs" }, true,
                                     "GET / HTTP/1.1\r\n\r\n" });
    EXPECT_TRUE(Contains(Head(out), "Transfer-Encoding: chunked\r\n"));
    EXPECT_FALSE(Contains(Head(out), "Content-Length"));
    // Chunk sizes are hexadecimal: the second write has 17 bytes, so its size line reads 11. The
    // head's bytes are not counted, which leaves 2 for "ab".
    EXPECT_EQ(Body(out), "2\r\nab\r\n11\r\ncdefghijklmnopqrs\r\n0\r\n\r\n");
    EXPECT_EQ(m_web->responseSent, 1);

    Capture().sent.clear();
    const std::string empty = Stream({ { "Content-Type: text/plain\r\n\r\n" }, true, "GET / HTTP/1.1\r\n\r\n" });
    // No chunk is written for an empty body part, since a chunk of size 0 ends the body. What
    // remains is the single closing chunk.
    EXPECT_EQ(Body(empty), "0\r\n\r\n");
}

// The length has to stand in the head, so nothing can be sent until both writes are in: 2 bytes of
// "ab" and 3 of "cde" give Content-Length 5.
TEST_F(StreamingTest, ChunkedOutputToAnHttp10ClientIsBufferedWithItsLength)
{
    const std::string out = Stream({ { "X-A: 1\r\n\r\nab", "cde" }, true, "GET / HTTP/1.0\r\n\r\n" });
    EXPECT_EQ(out.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_TRUE(Contains(Head(out), "Content-Length: 5\r\n"));
    EXPECT_FALSE(Contains(Head(out), "Transfer-Encoding"));
    EXPECT_EQ(Body(out), "abcde");
}

TEST_F(StreamingTest, DirectOutputCarriesTheLengthOfItsFirstBody)
{
    const std::string out = Stream({ { "HTTP/1.1 404 Nope\r\nX-A: 1\r\n\r\nmissing" }, false, "GET / HTTP/1.1\r\n\r\n" });
    // The method's status number is kept but its reason "Nope" is replaced by the standard text
    // for 404.
    EXPECT_EQ(out.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_TRUE(Contains(Head(out), "Content-Length: 7\r\n"));
    EXPECT_TRUE(Contains(Head(out), "X-A: 1\r\n"));
    EXPECT_EQ(Body(out), "missing");
    // A write of nothing only marks the response sent.
    m_web->responseSent = 0;
    Context().WriteResponse("", 0, false);
    EXPECT_EQ(m_web->responseSent, 1);
}

// The byte count covers the body alone: of the 25 bytes written, 15 are head and 10 are logged.
// The status comes from the Status line of the method's own output.
TEST_F(StreamingTest, TheLogEntryGetsTheStatusAndLengthOfAStreamedHead)
{
    ASSERT_TRUE(Parse("GET / HTTP/1.1\r\n\r\n"));
    StartLogEntry(&Context().log);
    const std::string w = "Status: 201\r\n\r\n0123456789";
    Context().WriteResponse(w.data(), int32_t(w.size()), false);
    EXPECT_EQ(Context().log.status, 201);
    EXPECT_EQ(Context().log.bytesSent, 10);
}

// Credentials are split at the first colon, so "ann:se:cret" gives the password "se:cret". The
// scheme is matched without case, and blanks around it and text after the encoded part are
// ignored. Without a colon, with another scheme or with undecodable text both strings come out
// empty.
TEST_F(VHTTPHeaderTest, BasicAuthorization)
{
    auto basic = [](const std::string& credentials) {
        Handle source = HandleOf(credentials);
        Handle encoded = EncodeBase64Handle(source);
        TbHandleDispose(source);
        return Take(encoded);
    };
    // Longer than a Str31 can hold, which is a length byte and 31 characters. Name and password
    // are each cut to 31.
    const std::string forty(40, 'u');
    struct Case {
        std::string field; // empty: no field
        const char* user;
        const char* password;
    } cases[] = {
        { "Basic " + basic("ann:secret"), "ann", "secret" },
        { "  bAsIc   " + basic("ann:se:cret") + " trailing", "ann", "se:cret" },
        { "Basic " + basic("annsecret"), "", "" },
        { "Basic " + basic(forty + ":pw"), "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu", "pw" },
        { "Basic " + basic("a:" + forty), "a", "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu" },
        { "Basic " + basic("J\xE9r\xF4me:x"), "J\x8Er\x99me", "x" }, // ANSI into the system's text
        { "Digest " + basic("ann:secret"), "", "" },
        { "Basic", "", "" },
        { "Basic !!!not base64!!!", "", "" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The rows share one connection, so a row without usable credentials also proves that
        // those of an earlier request are gone.
        ASSERT_TRUE(Parse(c.field.empty() ? "GET / HTTP/1.1\r\n\r\n"
                                          : "GET / HTTP/1.1\r\nAuthorization: " + c.field + "\r\n\r\n"));
        ConstStringPtr user = Context().GetUserName();
        ConstStringPtr password = Context().GetPassword();
        // These are length-prefixed strings: byte 0 is the length and the text starts at byte 1.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(user + 1), user[0]), c.user);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(password + 1), password[0]), c.password);
        Str31 copy;
        Context().CopyUserName(copy);
        // The length byte and the text are compared, hence the + 1. What lies behind the text in
        // the copy is left out.
        EXPECT_EQ(std::memcmp(copy, user, size_t(user[0]) + 1), 0);
    }
}

// Days of the week count from 1 for Sunday to 7 for Saturday. Day and month names are read without
// case, the zone is not. The weekday is only read, not checked against the date: 31 Dec 2026 is a
// Thursday, yet the row with "sat" is accepted and gives 7.
TEST_F(VHTTPHeaderTest, HttpDates)
{
    struct Case {
        const char* text;
        bool ok;
        // Failing rows leave these at 0, and the loop skips them before the record is compared.
        // Leap years follow the full rule, so 29 Feb passes in 2000 but not in 1900, and second 60
        // is allowed for a leap second.
        int16_t dayOfWeek = 0, day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    } cases[] = {
        { "Sun, 06 Nov 1994 08:49:37 GMT", true, 1, 6, 11, 1994, 8, 49, 37 },
        { "sat, 31 dec 2026 23:59:59 GMT", true, 7, 31, 12, 2026, 23, 59, 59 },
        { "Xyz, 06 Nov 1994 08:49:37 GMT", false },
        { "Sun, 06 Nox 1994 08:49:37 GMT", false },
        { "Sun, 00 Nov 1994 08:49:37 GMT", false },
        { "Sun, 06 Nov 1994 08:4x:37 GMT", false },
        { "Sunday, 06-Nov-94 08:49:37 GMT", false },
        { "Sun, 06 Nov 1994", false },
        // Each field in its range, the day within its month.
        { "Sun, 32 Jan 1994 08:49:37 GMT", false },
        { "Sun, 31 Apr 1994 08:49:37 GMT", false },
        { "Sun, 31 Feb 1994 08:49:37 GMT", false },
        { "Thu, 29 Feb 2024 00:00:00 GMT", true, 5, 29, 2, 2024, 0, 0, 0 },
        { "Wed, 29 Feb 2023 00:00:00 GMT", false },
        { "Thu, 29 Feb 1900 00:00:00 GMT", false },
        { "Tue, 29 Feb 2000 00:00:00 GMT", true, 3, 29, 2, 2000, 0, 0, 0 },
        { "Sun, 06 Nov 1994 24:00:00 GMT", false },
        { "Sun, 06 Nov 1994 99:49:37 GMT", false },
        { "Sun, 06 Nov 1994 08:60:37 GMT", false },
        { "Sat, 31 Dec 2016 23:59:60 GMT", true, 7, 31, 12, 2016, 23, 59, 60 },
        { "Sat, 31 Dec 2016 23:59:61 GMT", false },
        { "Sun, 06 Nov 0000 08:49:37 GMT", false },
        // The zone is GMT, nothing else; an old client's "; length=" may follow.
        { "Sun, 06 Nov 1994 08:49:37 UTC", false },
        { "Sun, 06 Nov 1994 08:49:37 +0100", false },
        { "Sun, 06 Nov 1994 08:49:37 gmt", false },
        { "Sun, 06 Nov 1994 08:49:37 GMTX", false },
        { "Sun, 06 Nov 1994 08:49:37", false },
        { "Sun, 06 Nov 1994 08:49:37 GMT; length=34", true, 1, 6, 11, 1994, 8, 49, 37 },
    };
    for (const Case& c : cases) {
        HttpDateRecord d;
        EXPECT_EQ(ParseHttpDate(c.text, &d), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(std::vector<int>({ d.dayOfWeek, d.day, d.month, d.year, d.hour, d.minute, d.second }),
                  std::vector<int>({ c.dayOfWeek, c.day, c.month, c.year, c.hour, c.minute, c.second }));
    }
    ASSERT_TRUE(Parse("GET / HTTP/1.1\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\nUser-Agent: curl/8\r\n\r\n"));
    HttpDateRecord d;
    // Both lookups read the current request. After a request without the fields, the date lookup
    // gives false and the user agent is null, so nothing is carried over from the request before.
    EXPECT_TRUE(GetIfModifiedSince(&d));
    EXPECT_EQ(d.year, 1994);
    EXPECT_EQ(Take(GetUserAgent()), "curl/8");
    ASSERT_TRUE(Parse("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_FALSE(GetIfModifiedSince(&d));
    EXPECT_EQ(GetUserAgent(), nullptr);
}

// Parse comes first because the answer follows the client's version: the second request is
// HTTP/1.0, and the text response to it starts with HTTP/1.0. The character set is assigned
// because it shows up in the Content-Type line.
TEST_F(VHTTPHeaderTest, TheNoCacheHeadAndATextResponse)
{
    TheWebSettings().characterSet = 0;
    ASSERT_TRUE(Parse("GET / HTTP/1.1\r\n\r\n"));
    TextBuffer buffer;
    TextBufferInit(&buffer, false, false);
    WriteNoCacheHead(&buffer, 42);
    const std::string head(*buffer.handle, size_t(buffer.length));
    FreeTextBuffer(&buffer);
    for (const char* part : { "HTTP/1.1 200 OK\r\n", "Last-Modified: ", "Pragma: no-cache\r\n", "Content-Length: 42\r\n",
                              "Content-Type: text/html;Charset=ISO-8859-1\r\n" })
        EXPECT_TRUE(Contains(head, part)) << part;

    ASSERT_TRUE(Parse("GET / HTTP/1.0\r\n\r\n"));
    Handle text = HandleOf("Status: 404\r\nContent-Length: 4\r\n\r\nnone");
    // The text brings its own head, whose Status line turns into the status line of the answer.
    // The handle stays with the caller, which disposes of it afterwards.
    EXPECT_EQ(SendTextResponse(text), 0);
    TbHandleDispose(text);
    const std::string& sent = Capture().sent;
    EXPECT_EQ(sent.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
    // The last 8 bytes are the 4 of the blank line and the 4 of "none", so the body follows the
    // head directly and nothing comes after it.
    EXPECT_EQ(sent.substr(sent.size() - 8), "\r\n\r\nnone");
    EXPECT_GT(m_web->output.length, 0);
}

} // namespace
