// The statistics page over a page cache filled by the test: the counters in their
// order, every entry with its hits or only the pages, and the plain-text answer sent
// with its length.
#include "net/web/WebStatistics.h"

#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebStart.h"

#include "tests/net/web/ConnectionFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

class WebStatisticsTest : public webtest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallWebServer();
        TheWebSettings().pageCacheOn = 1;
        TheWebSettings().pageCacheSize = 100000;
        ResetWebCache();
        WebServerState& s = TheWebServer();
        s.contextsStarted = 4;
        s.spareCounter = 0;
        s.failedWebLogins = 3;
    }
    void TearDown() override
    {
        ClearWebCache(&TheWebCache());
        TheWebServer().contextsStarted = 0;
        TheWebServer().failedWebLogins = 0;
        ConnectionFixture::TearDown();
    }
    void Cache(const std::string& name, int hits)
    {
        WebFileRecord f;
        f.volume = -1;
        f.folder = 7;
        f.name[0] = uint8_t(name.size());
        std::memcpy(f.name + 1, name.data(), name.size());
        AddWebCacheEntry(f, "0123456789", 10); // entered: its first hit
        for (int i = 0; i < hits; ++i) {
            WebFileRecord asked = f;
            Handle h = LookupWebCache(&asked);
            ASSERT_NE(h, nullptr) << name;
            TbHandleDispose(h);
        }
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
        return lines;
    }
};

TEST_F(WebStatisticsTest, TheCountersInOrderThenTheEntriesOrOnlyThePages)
{
    Cache("index.html", 2);
    Cache("logo.gif", 5);
    Cache("docs/a.htm", 0);
    const std::vector<std::string> all = Lines(StatisticsPageText(false));
    ASSERT_GE(all.size(), 12u);
    const std::vector<std::string> expectedStart = {
        "Web server statistics", "Requests received: 0", "Contexts started: 4", "Spare counter: 0",
        "Failed web logins: 3",
    };
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5), expectedStart);
    EXPECT_EQ(all[5].rfind("Page cache use (%): ", 0), 0u) << all[5];
    EXPECT_EQ(all[6], "Cached entries: 3");
    EXPECT_EQ(all[8], "Cached entry\tHits");
    std::vector<std::string> entries(all.begin() + 9, all.end());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string> { "docs/a.htm\t1", "index.html\t3", "logo.gif\t6" }));

    const std::vector<std::string> pages = Lines(StatisticsPageText(true));
    ASSERT_GE(pages.size(), 9u);
    EXPECT_EQ(pages[6], "Cached entries: 2");
    std::vector<std::string> pageEntries(pages.begin() + 9, pages.end());
    std::sort(pageEntries.begin(), pageEntries.end());
    EXPECT_EQ(pageEntries, (std::vector<std::string> { "docs/a.htm\t1", "index.html\t3" }));
}

TEST_F(WebStatisticsTest, TheAnswerIsPlainTextWithItsLengthAndNotCached)
{
    Cache("index.html", 1);
    ASSERT_TRUE(Parse("GET /7QHTMLSTATS HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(SendStatisticsPage(true), 0);
    EXPECT_EQ(m_web->responseSent, 1);
    const std::string sent = webtest::Capture().sent;
    const size_t split = sent.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos) << sent;
    const std::string head = sent.substr(0, split + 2), body = sent.substr(split + 4);
    EXPECT_NE(head.find("\r\nContent-Type: text/plain\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nPragma: no-cache\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << head;
    EXPECT_EQ(body, StatisticsPageText(true));
}

} // namespace
