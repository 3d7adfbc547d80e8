// The dispatch of requests served without a context, over a real structure and its
// web folder on disk, every byte sent caught by a capture transport: the built-in
// URLs and their heads, the file kinds, the error pages, static files streamed in
// pieces with their date and the 304 answer, the page cache, the web folder and its
// creation, paths that try to leave it, cgi-bin's rules, and the links of pages served
// inside a context.
#include "net/web/WebDispatch.h"

#include "net/services/WebHandlerServices.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebFileKinds.h"
#include "net/web/WebFolder.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebPageReader.h"
#include "net/web/WebResponses.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebStart.h"

#include "app/ProcessLaunch.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/net/web/ConnectionFixture.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace webtest;

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // Makes the parent folders first, so a test can name a deep path at once. The stream is a
    // temporary and closes at the end of its statement, so the bytes are on disk on return.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every byte value, a few send pieces long.
std::string Payload(size_t size)
{
    std::string s(size, '\0');
    // Bytes that are 8,192 apart differ, since 8192 * 13 is a multiple of 256 while 8192 / 257
    // adds 31. Two pieces sent in the wrong order would be noticed.
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 13 + i / 257) & 0xFF);
    return s;
}

void SetModified(const fs::path& path, std::time_t when)
{
    // Access and modification time in whole seconds, the resolution of an HTTP date.
    const timeval times[2] = { { when, 0 }, { when, 0 } };
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

std::string HttpDate(std::time_t when)
{
    char text[64];
    std::tm gmt {};
    // Taken in GMT whatever the zone, which matters because the static file test changes TZ while
    // it uses this.
    gmtime_r(&when, &gmt);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
    return text;
}

std::string HtmlResource(int16_t id)
{
    Handle h = TbResourceGet(kHtmlResourceType, id);
    // A missing resource gives an empty string, so callers check for that before comparing a body
    // with it.
    return h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
}

struct Answer {
    std::string head;
    std::string body;
    int status = 0;
    // Matches a whole header line, with the line ends on both sides. The status line has none
    // before it and is therefore never found this way.
    bool Has(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
};

Answer Split(const std::string& sent)
{
    Answer a;
    const size_t end = sent.find("\r\n\r\n");
    // Keeps the line end of the last field, so that Has can match this one too. Without a blank
    // line everything counts as head and the body is empty.
    a.head = end == std::string::npos ? sent : sent.substr(0, end + 2);
    a.body = end == std::string::npos ? std::string() : sent.substr(end + 4);
    // In "HTTP/1.1 200 OK" the status begins at offset 9. A shorter answer, or none, leaves the
    // status at 0.
    if (a.head.size() > 12)
        a.status = std::atoi(a.head.c_str() + 9);
    return a;
}

// What the fakes of the later handlers saw.
struct Seen {
    std::vector<std::string> connectionMethod;
    int wsdl = 0;
    // One entry for each statistics request, true when the HTML form was asked for.
    std::vector<bool> statistics;
    std::vector<WebCgiRequest> programs;
};
// The fake handlers in SetUp capture nothing and record what they see here.
Seen& TheSeen()
{
    static Seen seen;
    return seen;
}

class WebDispatchTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        if (HasFatalFailure())
            return;
        me = CurrentTaskUser();
        ASSERT_NE(me, nullptr);
        InstallWebServer();
        TheSeen() = Seen {};
        // Empties the whole table first, so that just the handlers set below, or by a test, are
        // present.
        gWebHandlerServices = WebHandlerServices {};
        // Notes the URL and returns 0 without leaving an answer, so the request goes on to its
        // error page.
        gWebHandlerServices.RunConnectionMethod = [](Handle url) -> int32_t {
            TheSeen().connectionMethod.push_back(Of(url));
            return 0;
        };
        gWebHandlerServices.SendWsdlDocument = []() -> int32_t {
            ++TheSeen().wsdl;
            return -43;
        };
        gWebHandlerServices.SendStatisticsPage = [](bool html) -> int32_t {
            TheSeen().statistics.push_back(html);
            return -43;
        };
        // Leaves the answer untouched, which the dispatch must not take for a successful run.
        gWebHandlerServices.RunCgiProgram = [](const WebCgiRequest& r, WebCgiAnswer&) {
            TheSeen().programs.push_back(r);
        };
        // The structure's settings, as the server's start loads them.
        LoadWebSettings();
        // The web folder lies beside the structure, so base holds files that URLs must not reach
        // while WebFolder is served.
        base = fs::path(m_path).parent_path();
        folder = base / "WebFolder";
        ResetWebFolder();
    }
    void TearDown() override
    {
        // Some tests put in handlers of their own, and none of these may stay for the next test.
        gWebHandlerServices = WebHandlerServices {};
        // The cache is emptied while the server still exists.
        ClearWebCache(&TheWebCache());
        ResetWebFolder();
        ReleaseWebServer();
        ConnectionFixture::TearDown();
    }

    // The server's start: the settings' web folder applied (made when missing), and
    // this process's copy of it.
    void StartFolder(const std::string& path = "WebFolder")
    {
        Str255& setting = TheWebSettings().webFolder;
        // The setting is a counted string with its length in the first byte, so a path may have at
        // most 255 bytes.
        setting[0] = uint8_t(path.size());
        std::memcpy(setting + 1, path.data(), path.size());
        // Forgets the folder applied before, so that each call behaves like a first start, even
        // with the same setting.
        ResetWebFolder();
        ApplyWebFolderSetting(true);
        // Requests use the process's own copy, so without this they would still see the former
        // folder.
        CopyWebFolder(*m_web);
    }

    void CacheOn()
    {
        TheWebSettings().pageCacheOn = 1;
        TheWebSettings().pageCacheSize = 1 << 20;
        // Done after the settings are written, so the cache begins anew with them.
        ResetWebCache();
    }

    // One request as a connection process serves it: parsed, dispatched, the answer a
    // method left, the error page of the result.
    Answer Serve(const std::string& request, const std::string& body = "")
    {
        // A new capture for each request, so that the answer cut up at the end belongs to this one
        // alone.
        Capture() = CaptureTransport {};
        if (!body.empty())
            Capture().incoming.push_back(body);
        // The same web process serves one request after another here; output, sent mark and
        // network error of the last one would otherwise colour this one.
        m_web->output.length = 0;
        m_web->responseSent = 0;
        m_web->lastNetError = 0;
        me->webOption = TheWebSettings().withoutContexts;
        CopyWebSettings(*me);
        EXPECT_TRUE(Parse(request)) << request;
        int32_t result = Context().method == kWebMethodPost ? DispatchPostRequest() : DispatchGetRequest();
        // A result of 0 may mean that a method left something to send. Sending it gives a new
        // result, and that one decides about the error page.
        if (result == 0)
            result = ServeMethodAnswer();
        // The result and whether a response already went out choose the page together; 0 means
        // that none is sent.
        if (const int16_t page = WebErrorPageFor(result, m_web->responseSent != 0))
            SendErrorPage(page);
        // What a method left must not be sent again with the next request.
        ClearWebAnswer(*m_web);
        return Split(Capture().sent);
    }
    Answer Get(const std::string& path, const std::string& fields = "")
    {
        // Extra fields must each end with their own line end, because the blank line that closes
        // the head follows directly.
        return Serve("GET " + path + " HTTP/1.1\r\nHost: h\r\n" + fields + "\r\n");
    }

    taskuser* me = nullptr;
    fs::path base;
    fs::path folder;
};

TEST(WebFileKindTest, TheExtensionChoosesFlagsAndContentType)
{
    // The extension is compared in any case of letters. Flags and type are independent: "/i.jfif"
    // has a type but no flags, "/run.exe" has a flag but no type, and an unknown extension has
    // neither.
    struct Case {
        const char* path;
        int32_t flags;
        const char* type;
    } cases[] = {
        { "/a/page.html", 0x10, "text/html" },
        { "/INDEX.HTM", 0x10, "text/html" },
        { "/x.SHTML", 0x90, "text/html" },
        { "/data.xml", 0xd0, "text/xml" },
        { "/s.xsl", 0xd0, "application/xml" },
        { "/run.exe", 0x100, "" },
        { "/lib.dll", 0x200, "" },
        { "/s.cgi", 0x400, "" },
        { "/s.pl", 0x400, "" },
        { "/p.php", 0x800, "" },
        { "/p.PHP3", 0x800, "" },
        { "/i.gif", 0x20, "image/gif" },
        { "/i.Jpeg", 0x20, "image/jpeg" },
        { "/i.jfif", 0, "image/jpeg" },
        { "/d.pdf", 0, "application/pdf" },
        { "/a.hqx", 0, "application/mac-binhex40" },
        { "/a.gz", 0, "application/x-gzip" },
        { "/a.tar", 0, "application/x-tar" },
        { "/s.css", 0, "text/css" },
        { "/m.mpg", 0, "video/mpeg" },
        { "/README", 0, "" },
        { "/a.unknown", 0, "" },
        { "", 0, "" },
    };
    for (const Case& c : cases) {
        // Starts with a wrong value, to show that the type is emptied when the extension has none.
        std::string type = "stale";
        EXPECT_EQ(WebFileKind(c.path, &type), c.flags) << c.path;
        EXPECT_EQ(type, c.type) << c.path;
    }
}

TEST_F(WebDispatchTest, BuiltInUrlsAnswerWithTheirHeads)
{
    StartFolder();
    // The file really exists, so the 404 below comes from its kind and not from its absence.
    WriteFile(folder / "x.php", "<?php secret ?>");

    Answer blank = Get("/7QBLANK");
    EXPECT_EQ(blank.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << blank.head;
    EXPECT_TRUE(blank.Has("Content-Type: text/html;Charset=ISO-8859-1")) << blank.head;
    const std::string tags = "<HTML>\r\n<HEAD>\r\n<TITLE>\r\n&nbsp;\r\n</TITLE>\r\n</HEAD>\r\n<BODY>\r\n</BODY>\r\n</HTML>\r\n";
    EXPECT_EQ(blank.body, tags);
    // The length counts every byte sent, so that a kept connection stays in step.
    EXPECT_TRUE(blank.Has("Content-Length: " + std::to_string(tags.size()))) << blank.head;

    Answer test = Get("/7QWEBTEST", "User-Agent: probe/1.0\r\n");
    EXPECT_EQ(test.status, 200);
    EXPECT_TRUE(test.Has("Content-Type: text/plain")) << test.head;
    EXPECT_TRUE(test.Has("Pragma: no-cache")) << test.head;
    EXPECT_TRUE(test.Has("Content-Length: " + std::to_string(test.body.size()))) << test.head;
    // The date changes from run to run, so only the text before and after it is compared.
    EXPECT_EQ(test.body.rfind("Date: ", 0), 0u) << test.body;
    EXPECT_NE(test.body.find(" GMT\r\nServer: 7Q_Netlumen_D/2004\r\nUser-Agent:probe/1.0 @ 127.0.0.1\r\n"),
              std::string::npos)
        << test.body;

    // The same URL can differ by method: "/7QSSI/x" is refused with 403 for GET but is just not
    // found for POST.
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        { "GET /7QSSI/x HTTP/1.1\r\n\r\n", 403 },
        { "POST /7QSSI/x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404 },
        { "GET /x.php HTTP/1.1\r\n\r\n", 404 },
        { "GET /7QWSDLx HTTP/1.1\r\n\r\n", 404 },
    };
    for (const Case& c : cases) {
        const Answer a = Serve(c.request);
        EXPECT_EQ(a.status, c.status) << c.request;
        EXPECT_TRUE(a.Has("Connection: close")) << c.request << a.head;
        // The source of the PHP page must not appear in an error answer either.
        EXPECT_EQ(a.body.find("secret"), std::string::npos);
    }
    EXPECT_EQ(TheSeen().wsdl, 0);
    // The WSDL only when SOAP requests are allowed, and only "/7QWSDL" or "/7QWSDL/".
    TheWebSettings().soapAllowed = 1;
    Get("/7QWSDL");
    Get("/7QWSDL/DOC");
    Get("/7QWSDLx");
    // The first two requests reach the handler; "/7QWSDLx" only starts alike and does not count.
    EXPECT_EQ(TheSeen().wsdl, 2);
    // The statistics commands, in any case, HTML for "/7QHTMLSTATS".
    Get("/7qstats");
    Get("/7QHtmlStats");
    EXPECT_EQ(TheSeen().statistics, (std::vector<bool> { false, true }));
}

TEST_F(WebDispatchTest, APostedBodyRunsItsMethodOnlyWhenItArrivedWhole)
{
    // Static, because the handler below captures nothing; cleared so that a repeated run starts
    // empty.
    static std::vector<std::string> bodies;
    bodies.clear();
    gWebHandlerServices.RunURLMethodWithForm = [](Handle, Handle data, Handle, int16_t) -> int32_t {
        bodies.push_back(Of(data));
        return 0;
    };
    // The announced 7 bytes match "a=1&b=2". The second request brings only 3 before the input
    // ends, so its method must not run.
    const std::string head = "POST /7QACTION/M HTTP/1.1\r\nHost: h\r\nContent-Length: 7\r\n\r\n";
    // The capture transport's end of input is the client closing its side.
    Serve(head, "a=1&b=2");
    Serve(head, "a=1");
    EXPECT_EQ(bodies, (std::vector<std::string> { "a=1&b=2" }));
}

TEST_F(WebDispatchTest, ErrorPagesCarryTheirStatusCloseTheConnectionAndComeOnlyOnce)
{
    StartFolder();
    // The status belongs to the page number, and some of these pages go out with 200.
    struct Case {
        int16_t page;
        int status;
    } cases[] = {
        { 44, 200 }, { 45, 404 }, { 46, 500 }, { 48, 500 }, { 49, 200 }, { 50, 500 },
        { 51, 500 }, { 52, 200 }, { 53, 500 }, { 54, 403 }, { 55, 502 }, { 56, 503 },
    };
    for (const Case& c : cases) {
        // The request asks to keep the connection, so the close in the answer is the error page's
        // own doing.
        Parse("GET /x HTTP/1.1\r\nHost: h\r\nConnection: Keep-Alive\r\n\r\n");
        Capture() = CaptureTransport {};
        m_web->responseSent = 0;
        me->webOption = 1;
        SendErrorPage(c.page);
        const Answer a = Split(Capture().sent);
        const std::string page = HtmlResource(c.page);
        // An empty resource would make the comparison with an empty body succeed for nothing.
        ASSERT_FALSE(page.empty()) << "'Html' " << c.page << " is not shipped";
        EXPECT_EQ(a.head.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.page << a.head;
        EXPECT_TRUE(a.Has("Connection: close")) << c.page;
        EXPECT_TRUE(a.Has("Content-Length: " + std::to_string(page.size()))) << c.page;
        EXPECT_EQ(a.body, page) << c.page;
        EXPECT_EQ(Context().keepAliveAsked, 0) << c.page;
        // Once a response went out, no page follows it.
        const std::string before = Capture().sent;
        // The mark set by the first page holds the second back, so the captured bytes stay the
        // same.
        SendErrorPage(45);
        EXPECT_EQ(Capture().sent, before) << c.page;
    }
    // A page the resources lack: its status and head, no body.
    Parse("GET /x HTTP/1.1\r\n\r\n");
    Capture() = CaptureTransport {};
    m_web->responseSent = 0;
    SendErrorPage(58);
    const Answer missing = Split(Capture().sent);
    EXPECT_EQ(missing.status, 200);
    EXPECT_TRUE(missing.Has("Content-Length: 0")) << missing.head;
    EXPECT_EQ(missing.body, "");
}

TEST_F(WebDispatchTest, AStaticFileStreamsInPiecesWithItsDateAndA304WhenTheCopyIsCurrent)
{
    StartFolder();
    const std::string pdf = Payload(40000);
    WriteFile(folder / "docs" / "manual.pdf", pdf);
    const std::time_t when = 1700000000; // Tue, 14 Nov 2023 22:13:20 GMT
    SetModified(folder / "docs" / "manual.pdf", when);

    const Answer a = Get("/docs/manual.pdf");
    EXPECT_EQ(a.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << a.head;
    EXPECT_TRUE(a.Has("Content-Type: application/pdf")) << a.head;
    EXPECT_TRUE(a.Has("Content-Length: 40000")) << a.head;
    EXPECT_TRUE(a.Has("Last-Modified: Tue, 14 Nov 2023 22:13:20 GMT")) << a.head;
    EXPECT_TRUE(a.Has("Connection: close")) << a.head;
    EXPECT_TRUE(a.body == pdf);
    // The head in one send, then the file in pieces of 8,192 bytes.
    const std::vector<int32_t> pieces(Capture().sends.begin() + 1, Capture().sends.end());
    // The head kept by Split lacks the line end of the blank line, hence the 2 bytes more.
    EXPECT_EQ(Capture().sends.front(), int32_t(a.head.size() + 2));
    // Four pieces of 8,192 make 32,768, and the remaining 7,232 complete the 40,000.
    EXPECT_EQ(pieces, (std::vector<int32_t> { 8192, 8192, 8192, 8192, 7232 }));

    // If-Modified-Since is a GMT date, whatever the local zone.
    const char* zone = std::getenv("TZ");
    // Copied, because changing the environment may invalidate the pointer from getenv.
    const std::string savedZone = zone ? zone : "";
    // New York is five hours behind GMT on this date. If the field were read as local time it
    // would land five hours later, and the case one second before the file's date would wrongly
    // give 304.
    setenv("TZ", "America/New_York", 1);
    tzset();
    // A date equal to the file's or later means the copy is current. A date that is earlier,
    // impossible, not in GMT or unreadable gets the whole file.
    struct Case {
        std::string since;
        int status;
    } cases[] = {
        { HttpDate(when), 304 },
        { HttpDate(when + 3600), 304 },
        { HttpDate(when - 1), 200 },
        { "Tue, 32 Nov 2023 22:13:20 GMT", 200 },  // no such day
        { "Tue, 14 Nov 2023 22:13:20 EST", 200 },  // GMT only
        { "yesterday", 200 },
    };
    for (const Case& c : cases) {
        const Answer b = Get("/docs/manual.pdf", "If-Modified-Since: " + c.since + "\r\nConnection: Keep-Alive\r\n");
        EXPECT_EQ(b.status, c.status) << c.since << b.head;
        // A 304 carries no body.
        EXPECT_EQ(b.body.size(), c.status == 304 ? 0u : pdf.size()) << c.since;
        EXPECT_TRUE(b.Has("Connection: Keep-Alive")) << c.since << b.head;
    }
    // The zone holds for the whole process, so it is set back, or removed if there was none.
    if (zone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(WebDispatchTest, APictureIsServedFromTheCacheWithinSixtySecondsAndCheckedAfter)
{
    StartFolder();
    CacheOn();
    const fs::path gif = folder / "img" / "logo.gif";
    WriteFile(gif, "GIF89a first");
    SetModified(gif, 1700000000);
    // The first request reads the disk and leaves the file in the cache.
    EXPECT_EQ(Get("/img/logo.gif").body, "GIF89a first");
    EXPECT_EQ(TheWebCache().count, 1);
    // Gone from the disk, still served from memory.
    fs::remove(gif);
    Answer again = Get("/img/logo.gif");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, "GIF89a first");
    EXPECT_TRUE(again.Has("Content-Type: image/gif")) << again.head;
    // A minute later the disk is asked again.
    m_clock.Advance(int64_t(61) * 1000000000);
    EXPECT_EQ(Get("/img/logo.gif").status, 404);
    // The check against the disk also removed the entry of the vanished file.
    EXPECT_EQ(TheWebCache().count, 0);

    // A file changed on disk is read again after the minute, not served stale.
    WriteFile(gif, "GIF89a second");
    SetModified(gif, 1700000000);
    EXPECT_EQ(Get("/img/logo.gif").body, "GIF89a second");
    WriteFile(gif, "GIF89a third!");
    // The new date is what sets this file apart from the cached one when the minute is over.
    SetModified(gif, 1700000100);
    // Within the minute the disk is not asked, so the older content is expected here.
    EXPECT_EQ(Get("/img/logo.gif").body, "GIF89a second");
    m_clock.Advance(int64_t(61) * 1000000000);
    EXPECT_EQ(Get("/img/logo.gif").body, "GIF89a third!");
    EXPECT_EQ(Get("/img/logo.gif").body, "GIF89a third!");
    // Files that are neither pages nor pictures never enter the cache.
    WriteFile(folder / "notes.txt", "plain");
    const int32_t before = TheWebCache().count;
    EXPECT_EQ(Get("/notes.txt").body, "plain");
    EXPECT_EQ(TheWebCache().count, before);
}

TEST_F(WebDispatchTest, NoPathLeavesTheWebFolder)
{
    // A second temporary folder, unrelated to the structure, as a target for absolute paths and
    // links.
    testsupport::TempDir elsewhere;
    WriteFile(base / "secret.txt", "structure secret");
    WriteFile(elsewhere.path() / "secret.txt", "other secret");
    StartFolder();
    WriteFile(folder / "in.html", "inside");
    WriteFile(folder / "sub" / "page.html", "sub page");
    // Links are judged by where they lead: this one and the folder link below point outside and
    // give 404, while the alias to a page within the web folder is served.
    fs::create_symlink(base / "secret.txt", folder / "out.txt");
    fs::create_symlink(folder / "in.html", folder / "alias.html");
    fs::create_symlink(elsewhere.path(), folder / "outdir");
    // "__" in a path stands for "..", so "/sub/__/in.html" finds the page and "/__/secret.txt"
    // does not. Leaving a subfolder is allowed as long as the result stays inside, and
    // percent-encoded dots count like plain ones.
    struct Case {
        std::string path;
        int status;
        // Null for the refused paths, whose body is only searched for the secret.
        const char* body;
    } cases[] = {
        { "/in.html", 200, "inside" },
        { "/sub/../in.html", 200, "inside" },
        { "/sub/__/in.html", 200, "inside" },
        { "/sub//page.html", 200, "sub page" },
        { "/alias.html", 200, "inside" },
        { "/../secret.txt", 404, nullptr },
        { "/%2e%2e/secret.txt", 404, nullptr },
        { "/%2E%2E/%2e%2e/%2e%2e/etc/passwd", 404, nullptr },
        { "/sub/../../secret.txt", 404, nullptr },
        { "/__/secret.txt", 404, nullptr },
        { "//secret.txt", 404, nullptr },
        { (elsewhere.path() / "secret.txt").string(), 404, nullptr },
        { (base / "secret.txt").string(), 404, nullptr },
        { "/out.txt", 404, nullptr },
        { "/outdir/secret.txt", 404, nullptr },
        { "/sub", 404, nullptr },
        { "/sub/", 404, nullptr },
    };
    for (const Case& c : cases) {
        const Answer a = Get(c.path);
        EXPECT_EQ(a.status, c.status) << c.path << a.head;
        if (c.body) {
            EXPECT_EQ(a.body, c.body) << c.path;
        }
        // Both files outside contain this word, so one search covers either of them.
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << c.path;
    }
    // Whatever 'path' holds: the structure's own folder as the web folder.
    StartFolder("/");
    // The very file refused above is now inside the web folder, so the same name is served.
    EXPECT_EQ(Get("/secret.txt").body, "structure secret");
    // The limit moves along with the folder: a neighbouring folder by way of "..", and an absolute
    // path, still give 404.
    for (const std::string& path : { "/../" + elsewhere.path().filename().string() + "/secret.txt",
                                     (elsewhere.path() / "secret.txt").string() })
        EXPECT_EQ(Get(path).status, 404) << path;
}

TEST_F(WebDispatchTest, TheWebFolderIsMadeAtStartAndAppliedOnlyWhenItsSettingChanges)
{
    // Makes certain that the folder found after the start was made by it.
    ASSERT_FALSE(fs::exists(folder));
    StartFolder();
    ASSERT_TRUE(fs::is_directory(folder));
    // Open to read for everyone, writable for the owner only.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0755));
    const fs::path index = folder / "index.html";
    ASSERT_TRUE(fs::exists(index));
    EXPECT_EQ(fs::status(index).permissions() & fs::perms::all, fs::perms(0644));
    const std::string home = HtmlResource(kWebDefaultPageId);
    ASSERT_FALSE(home.empty()) << "'Html' 1 is not shipped";
    EXPECT_EQ(dbtest::ReadFile(index), home);
    // The folder URL gives the home page.
    EXPECT_EQ(Get("/").body, home);
    // A page the user wrote there is never replaced by a later start.
    WriteFile(index, "mine");
    StartFolder();
    EXPECT_EQ(Get("/").body, "mine");

    // A name with "/" in it is never made; the web folder is then invalid.
    StartFolder("made/here");
    EXPECT_FALSE(fs::exists(base / "made"));
    // Even a plain page name is not found while the web folder is invalid.
    EXPECT_EQ(Get("/index.html").status, 404);

    // "a/../b" and "a/__/b" lead to b.
    WriteFile(base / "a" / "x.txt", "in a");
    WriteFile(base / "b" / "x.txt", "in b");
    // Both spellings go up one level, so the file in a, which has the same name, must not be the
    // one served.
    for (const char* path : { "a/../b", "a/__/b" }) {
        StartFolder(path);
        EXPECT_EQ(Get("/x.txt").body, "in b") << path;
    }

    // The same setting applied again leaves the cache; another one empties it.
    StartFolder("b");
    CacheOn();
    WebFileRecord file;
    // The 5 is the length of "x.gif". The key is made from the name alone, as no such file was
    // written in this test.
    ASSERT_TRUE(WebCacheKey(reinterpret_cast<const uint8_t*>("x.gif"), 5, &file));
    AddWebCacheEntry(file, "x", 1);
    ASSERT_EQ(TheWebCache().count, 1);
    EXPECT_EQ(ApplyWebFolderSetting(false), noErr);
    // Nothing changed in the setting, so the cached file is still the right one for its name.
    EXPECT_EQ(TheWebCache().count, 1);
    // Writes the counted string "a": length 1, then the letter.
    TheWebSettings().webFolder[0] = 1;
    TheWebSettings().webFolder[1] = 'a';
    EXPECT_EQ(ApplyWebFolderSetting(false), noErr);
    // The same name now means a file in another folder, so an entry kept from b would give the
    // wrong content.
    EXPECT_EQ(TheWebCache().count, 0);
}

TEST_F(WebDispatchTest, FolderUrlsIncludePagesRedirectsAndTheConnectionMethod)
{
    StartFolder();
    WriteFile(folder / "sub" / "index.html", "sub home");
    WriteFile(folder / "page.shtml", "<HTML>included</HTML>");
    // A folder URL takes the home page of the settings.
    EXPECT_EQ(Get("/sub/").body, "sub home");
    // Without one, the web connection method runs for the folder URL.
    me->webHomePage[0] = 0;
    TheWebSettings().homePage[0] = 0;
    const Answer none = Get("/sub/");
    // The method ran but left no answer, which ends in a 404.
    EXPECT_EQ(none.status, 404);
    ASSERT_EQ(TheSeen().connectionMethod.size(), 1u);
    EXPECT_EQ(TheSeen().connectionMethod[0], "/sub/");

    // A server-side include page requested with a query becomes the pending page and
    // is sent through the page reader.
    const Answer shtml = Get("/page.shtml?x=1");
    EXPECT_EQ(shtml.status, 200) << shtml.head;
    EXPECT_TRUE(shtml.Has("Content-Type: text/html;Charset=ISO-8859-1")) << shtml.head;
    EXPECT_EQ(shtml.body, "<HTML>included</HTML>");

    // A file that is not there: the connection method may answer, else 404.
    TheSeen().connectionMethod.clear();
    EXPECT_EQ(Get("/nothing.html").status, 404);
    EXPECT_EQ(TheSeen().connectionMethod, (std::vector<std::string> { "/nothing.html" }));

    // A redirect a method left: 302, its location, and the close.
    gWebHandlerServices.RunConnectionMethod = [](Handle) -> int32_t {
        WebProcess* web = CurrentWebProcess();
        // The text tries to carry a second header line after the location.
        web->redirectLocation = HandleOf("/elsewhere.html\r\nX-Injected: 1");
        return 0;
    };
    // No such file exists, which is what brings the connection method into play.
    const Answer moved = Get("/gone.html");
    EXPECT_EQ(moved.status, 302) << moved.head;
    // The line end inside the text was dropped, so the rest stays part of the Location value and
    // does not become a field of its own.
    EXPECT_TRUE(moved.Has("Location: /elsewhere.htmlX-Injected: 1")) << moved.head;
    EXPECT_FALSE(moved.Has("X-Injected: 1")) << moved.head;
    EXPECT_TRUE(moved.Has("Connection: close")) << moved.head;
}

TEST_F(WebDispatchTest, CgiBinRefusesWhatLeavesItAndHandsProgramsToTheirRunner)
{
    StartFolder();
    WriteFile(folder / "cgi-bin" / "run.cgi", "#!/bin/sh\n");
    WriteFile(folder / "cgi-bin" / "notes.txt", "text");
    // It exists, so the 403 for the path through ".." is a refusal and not a missing file.
    WriteFile(folder / "x.exe", "");
    // A path that climbs out or holds an empty segment is refused before any look at the file. An
    // existing file that is no program is refused too, and only a missing program gives 404.
    struct Case {
        std::string path;
        int status;
    } cases[] = {
        { "/cgi-bin/../x.exe", 403 },
        { "/cgi-bin//run.cgi", 403 },
        { "/cgi-bin/missing.cgi", 404 },
        { "/cgi-bin/notes.txt", 403 },
        // The runner answers nothing (it is not built yet): 500, never success.
        { "/cgi-bin/run.cgi/more/info?a=1&b=2", 500 },
    };
    for (const Case& c : cases) {
        const Answer a = Get(c.path);
        EXPECT_EQ(a.status, c.status) << c.path << a.head;
        EXPECT_TRUE(a.Has("Connection: close")) << c.path;
    }
    // Only the last case reached the runner; the refused and missing ones started nothing.
    ASSERT_EQ(TheSeen().programs.size(), 1u);
    const WebCgiRequest& r = TheSeen().programs[0];
    EXPECT_EQ(r.method, "GET");
    // The URL is cut in three: the program's path without its leading slash, what follows the
    // program as path info, and the query without its "?".
    EXPECT_EQ(r.path, "cgi-bin/run.cgi");
    EXPECT_EQ(r.query, "a=1&b=2");
    EXPECT_EQ(r.pathInfo, "/more/info");
    // Links are resolved on both sides, as the temporary folder itself may lie behind one.
    EXPECT_EQ(r.program, fs::canonical(folder / "cgi-bin" / "run.cgi").string());
    EXPECT_EQ(r.kind, 0x04);
    EXPECT_EQ(r.clientAddress, "127.0.0.1");
    EXPECT_EQ(r.serverName, "7Q_Netlumen_D/2004");
}

TEST(WebPageLinksTest, LinksOfAContextPageLeadBackThroughTheServer)
{
    // Relative links are resolved against the folder "shop" of the page. Links to pages get the
    // command and the marker, with the marker placed before any "#part". Pictures get "/7QBin"
    // without a marker, and "_" stands for a path from the root. An empty link leads to the page
    // itself. Other sites, mail links, cgi-bin and unquoted values stay as they are.
    struct Case {
        const char* page;
        const char* rewritten;
    } cases[] = {
        { "<A HREF=\"next.html\">", "<A HREF=\"/7Qfile/shop/next.html/%23%2312.3\">" },
        { "<a href=\"http://example.test/x.html\">", "<a href=\"http://example.test/x.html\">" },
        { "<IMG SRC=\"/img/a.gif\">", "<IMG SRC=\"/7QBin/_/img/a.gif\">" },
        { "<IMG SRC=\"b.gif\">", "<IMG SRC=\"/7QBin/shop/b.gif\">" },
        { "<A HREF=\"../top.htm#part\">", "<A HREF=\"/7Qfile/top.htm/%23%2312.3#part\">" },
        { "<A HREF=\"mailto:x@example.test\">", "<A HREF=\"mailto:x@example.test\">" },
        { "<A HREF=\"/7QMETHOD/Go\">", "<A HREF=\"/7QMETHOD/Go/%23%2312.3\">" },
        { "<A HREF=\"/7QMETHOD/Go\"><A HREF=\"/7QCGI/x\">", "<A HREF=\"/7QMETHOD/Go/%23%2312.3\"><A HREF=\"/7QCGI/x/%23%2312.3\">" },
        { "<IMG SRC=\"b.gif\"><A HREF=\"/cgi-bin/x.cgi\">", "<IMG SRC=\"/7QBin/shop/b.gif\"><A HREF=\"/cgi-bin/x.cgi\">" },
        { "<FRAME SRC=\"left.html\">", "<FRAME SRC=\"/7Qframe/shop/left.html/%23%2312.3\">" },
        { "<A HREF=\"\">", "<A HREF=\"/7Qfile/shop/page.html/%23%2312.3\">" },
        { "<A HREF=next.html>", "<A HREF=next.html>" },
    };
    // The page "shop/page.html" is served in the context whose marker is "12.3", which appears
    // encoded as "%23%2312.3".
    for (const Case& c : cases)
        EXPECT_EQ(RewritePageLinks(c.page, "shop/page.html", "12.3", false), c.rewritten) << c.page;
    // Relative links: the marker only where a command needs it.
    EXPECT_EQ(RewritePageLinks("<A HREF=\"next.html\"><A HREF=\"/7QACTION/x\">", "page.html", "4.1", true),
              "<A HREF=\"/7Qfile/next.html\"><A HREF=\"/7QACTION/x/%23%234.1\">");
}

} // namespace
