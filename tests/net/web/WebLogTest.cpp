/*
 * Tests the web server's request log from a parsed request to the bytes on disk. An entry is
 * started from the current request, completed from the response, and then written as one line into
 * a buffer shared through TheWebLog(), which reaches the file on a flush or a close. Tests that
 * check the file's text therefore close the log before reading it. The logOn setting must be
 * nonzero before OpenWebLog, or nothing is opened.
 */
#include "net/web/WebLog.h"

#include "net/transport/HttpFormats.h"
#include "net/web/WebSettings.h"

#include "tests/net/web/ConnectionFixture.h"

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using namespace webtest;

class WebLogTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        TheWebSettings().logOn = 1;
    }
    void TearDown() override
    {
        // Runs even when a failed ASSERT leaves a test early, so an open log doesn't leak into the
        // next test. Many tests have already closed it by then, so closing twice must be harmless.
        CloseWebLog();
        ConnectionFixture::TearDown();
    }
    static std::string FileText(const std::string& path)
    {
        // Binary mode keeps line ends as they are on disk, so the exact "\n" matches below hold on
        // every platform.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The request line is length-prefixed: byte 0 holds the count and the text starts at byte 1,
    // so at most 255 characters fit.
    static std::string Line(const WebLogEntry& e) { return std::string(reinterpret_cast<const char*>(e.requestLine + 1), e.requestLine[0]); }
};

TEST_F(WebLogTest, TheEntryKeepsTheRequestLineUpToItsFirstLineEnd)
{
    struct Case {
        std::string request;
        std::string line;
    } cases[] = {
        { "GET / HTTP/1.0\r\nHost: a\r\n\r\n", "GET / HTTP/1.0" },
        { "GET /x HTTP/1.1\nAuthorization: Basic YW5uOnNlY3JldA==\n\n", "GET /x HTTP/1.1" },
        { "GET / HTTP/1.0", "" }, // no line end at all
        { "\r\nGET / HTTP/1.0\r\n", "" },
        { "GET /" + std::string(300, 'a') + " HTTP/1.0\r\n\r\n", "GET /" + std::string(250, 'a') },
    };
    for (const Case& c : cases) {
        SetRequest(c.request);
        WebLogEntry entry;
        StartLogEntry(&entry);
        // The long case shows the cut at 255: "GET /" takes 5 characters, which leaves room for
        // 250 of the 300 letters. A request without a line end, or one starting with it, gives an
        // empty line.
        EXPECT_EQ(Line(entry), c.line);
        EXPECT_EQ(entry.active, 1);
        EXPECT_EQ(entry.status, 200);
        EXPECT_EQ(entry.bytesSent, 0);
        EXPECT_EQ(entry.clientAddress, 0x7F000001u);
        EXPECT_GE(entry.year, 2024);
        EXPECT_GE(entry.month, 1);
    }
}

TEST_F(WebLogTest, CompletingTakesTheStatusAndTheUserButNeverThePassword)
{
    auto field = [](const std::string& credentials) {
        Handle source = HandleOf(credentials);
        const std::string encoded = Take(EncodeBase64Handle(source));
        TbHandleDispose(source);
        return "Authorization: Basic " + encoded + "\r\n";
    };
    ASSERT_TRUE(Parse("GET /p HTTP/1.1\r\n" + field("a b\r\nc:hunter2") + "\r\n"));
    StartLogEntry(&Context().log);
    Context().responseHeader->SetStatus(403);
    TextBufferAppend(&m_web->output, "x", 1);
    // The body holds one byte while the header says 77, so the check below proves that bytesSent
    // comes from the header and not from the buffer.
    Context().responseHeader->SetContentLength(77);
    CompleteLogEntry(&Context().log);
    const WebLogEntry& e = Context().log;
    // The space, CR and LF each become an underscore. Left alone, they would split the name into
    // extra fields or start a forged log line.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.userName + 1), e.userName[0]), "a_b__c");
    EXPECT_EQ(e.status, 403);
    EXPECT_EQ(e.bytesSent, 77);

    ASSERT_EQ(OpenWebLog(), 0);
    WriteLogLine(e);
    CloseWebLog();
    const std::string text = FileText(WebLogPath());
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find(" a_b__c "), std::string::npos) << text;
}

TEST_F(WebLogTest, LoggedFieldsAreEscapedAndTheLineIsInTheCommonLogFormat)
{
    WebLogEntry entry;
    entry.active = 1;
    entry.clientAddress = 0x7F000102;
    entry.day = 5;
    entry.month = 3;
    entry.year = 2026;
    entry.hour = 7;
    entry.minute = 8;
    entry.second = 9;
    const std::string request = "GET /\"q\x01\\ HTTP/1.0";
    SetLogRequestLine(&entry, (request + "\r\n").data(), int32_t(request.size() + 2));
    entry.status = 404;
    entry.bytesSent = 12;
    ASSERT_EQ(OpenWebLog(), 0);
    WriteLogLine(entry);
    entry.active = 0;
    WriteLogLine(entry); // not logged
    CloseWebLog();
    const std::string text = FileText(WebLogPath());
    // The quote, the control byte and the backslash come out as \x22, \x01 and \x5C. The zone is
    // matched loosely because it depends on the machine, and matching the whole text also proves
    // that the inactive entry wrote nothing.
    const std::regex line(R"(127\.0\.1\.2 - - \[05/Mar/2026:07:08:09 [+-]\d\d[0-5]\d\] "GET /\\x22q\\x01\\x5C HTTP/1\.0" 404 12\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(WebLogZone, TheOffsetKeepsItsMinutes)
{
    // Offsets are in seconds: 20700 is 5 * 3600 + 45 * 60, hence +0545, and -12600 gives -0330.
    const std::pair<int32_t, const char*> cases[] = {
        { 0, "+0000" },      { 3600, "+0100" },    { 19800, "+0530" },  { 20700, "+0545" },
        { -12600, "-0330" }, { -18000, "-0500" },  { 50400, "+1400" },  { -39600, "-1100" },
    };
    for (const auto& [offset, text] : cases)
        EXPECT_EQ(FormatLogZone(offset), text) << offset;
}

TEST_F(WebLogTest, LinesStayBufferedUntilAForcedFlushOrTheBufferPasses2047Bytes)
{
    ASSERT_EQ(OpenWebLog(), 0);
    const std::string path = WebLogPath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "WebLog.txt");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(m_path).parent_path());
    WebLogEntry entry;
    SetRequest("GET / HTTP/1.0\r\n\r\n");
    StartLogEntry(&entry);
    WriteLogLine(entry);
    // Measured while exactly one line is buffered; the same entry is written throughout, so file
    // sizes below are multiples of it.
    const int32_t lineLength = TextBufferLength(&TheWebLog().buffer);
    ASSERT_GT(lineLength, 40);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(FlushWebLog(false), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(FlushWebLog(true), 0);
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(lineLength));

    // The line that finds the buffer past 2,047 bytes writes it out first.
    int32_t lines = 0;
    while (TextBufferLength(&TheWebLog().buffer) < kWebLogFlushSize) {
        WriteLogLine(entry);
        ++lines;
    }
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(lineLength));
    WriteLogLine(entry);
    // With lines at 30, the file now holds the first line plus those 30, and the newest line waits
    // in the buffer until the close makes it 32.
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(lineLength) * (lines + 1));
    CloseWebLog();
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(lineLength) * (lines + 2));
}

TEST_F(WebLogTest, AnExistingLogIsAppendedToAndNeverTruncated)
{
    const std::string path = WebLogPath();
    {
        // The inner scope closes this stream, so its text is on disk before the log opens the same
        // file.
        std::ofstream earlier(path, std::ios::binary);
        earlier << "earlier line\n";
    }
    WebLogEntry entry;
    SetRequest("GET /one HTTP/1.1\r\n\r\n");
    StartLogEntry(&entry);
    ASSERT_EQ(OpenWebLog(), 0);
    WriteLogLine(entry);
    CloseWebLog();
    SetRequest("GET /two HTTP/1.1\r\n\r\n");
    StartLogEntry(&entry);
    ASSERT_EQ(OpenWebLog(), 0);
    WriteLogLine(entry);
    CloseWebLog();

    const std::string text = FileText(path);
    EXPECT_EQ(text.rfind("earlier line\n", 0), 0u);
    // Status 200 and size 0 are the values StartLogEntry sets, since these entries are never
    // completed.
    const size_t one = text.find("\"GET /one HTTP/1.1\" 200 0\n");
    const size_t two = text.find("\"GET /two HTTP/1.1\" 200 0\n");
    ASSERT_NE(one, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    EXPECT_LT(one, two);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST_F(WebLogTest, WithLoggingOffOrNoFolderNothingIsOpened)
{
    TheWebSettings().logOn = 0;
    // Logging switched off counts as success, so callers must ask IsWebLogOpen to learn whether a
    // log exists.
    EXPECT_EQ(OpenWebLog(), 0);
    EXPECT_FALSE(IsWebLogOpen());
    EXPECT_FALSE(std::filesystem::exists(WebLogPath()));

    TheWebSettings().logOn = 1;
    std::filesystem::create_directory(WebLogPath()); // a folder where the file should be
    EXPECT_NE(OpenWebLog(), 0);
    EXPECT_FALSE(IsWebLogOpen());
}

} // namespace
