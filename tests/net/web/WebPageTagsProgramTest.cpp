// Page tags the way a browser meets them: the built 7q started with --web-port on a
// structure with a project method; a server-side include page of its web folder,
// fetched by curl over 127.0.0.1, arrives with its values, condition, method result
// and include expanded, and nothing from outside the web folder; the statistics page;
// a request's log line.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <regex>
#include <string>

namespace {

using webtest::Listening;

using namespace dbrun;

std::string Curl(const std::string& url, const fs::path& body) { return webtest::CurlUrl(url, body); }

// curl's status code; the body into `body`.
std::string Text(const fs::path& path)
{
    // The bytes are taken as they are, so the "\r\n" that the tests look for is kept.
    const std::vector<uint8_t> b = testsupport::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

class WebPageTagsProgramTest : public DatabaseRunFixture {
protected:
    // "Shout": $0 := Char(1) + "<b>" + $1 + "</b>"
    void AddMethod(bool log = false)
    {
        // The resource file is opened, filled and closed before the program under test starts, so
        // the program finds the method and the log setting already in the structure. The file must
        // be the current one before anything is added to it.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        if (log) {
            Handle on = TbHandleNewZeroed(4); // 'wlog' 1: the request log is kept
            const int32_t one = 1;
            std::memcpy(*on, &one, 4);
            ASSERT_EQ(noErr, PseudoAddResource(on, 0x776c6f67, -1));
        }
        MethodCodeBuilder shout;
        TokenLineBuilder b;
        // The byte 1 in front marks the result as HTML to be inserted unescaped; without it the
        // page would show "&#60;b&#62;" instead of a bold tag.
        b.Parameter(0).Kind(kTokAssign).Alpha("\1<b>").Operator(0).Parameter(1).Operator(0).Alpha("</b>");
        shout.AddLine(b.Take());
        StoreOnlyProjectMethod("Shout", shout);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(WebPageTagsProgramTest, AServedPageHasItsTagsExpanded)
{
    MakeStructure();
    AddMethod();
    const fs::path folder = home / "WebFolder";
    fs::create_directories(folder);
    // The bars keep the output of each tag apart, so the expected text below can be read tag by
    // tag. Two tags use the "<!--#" form or "<!--" form of a value, and the last include tries to
    // climb out of the web folder.
    const std::string page = "<HTML><BODY>"
                             "<!--7QVAR \"a<b\"-->|"
                             "<!--#7QHTMLVAR \"<i>i</i>\"-->|"
                             "<!--7QIF 2>1-->yes<!--7QELSE-->no<!--7QENDIF-->|"
                             "<!--7QSCRIPT/Shout/up-->|"
                             "<!--7QINCLUDE part.html-->|"
                             "<!--7QINCLUDE ../secret.html-->"
                             "</BODY></HTML>";
    testsupport::WriteFileBytes(folder / "tags.shtml", std::vector<uint8_t>(page.begin(), page.end()));
    const std::string part = "<HTML><BODY>part <!--7QVAR 6*7--></BODY></HTML>";
    testsupport::WriteFileBytes(folder / "part.html", std::vector<uint8_t>(part.begin(), part.end()));
    // This file lies beside WebFolder, exactly where "../secret.html" would lead if the path were
    // followed out of the folder.
    const std::string secret = "<BODY>secret</BODY>";
    testsupport::WriteFileBytes(home / "secret.html", std::vector<uint8_t>(secret.begin(), secret.end()));

    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    // The program opens its port some time after it starts, so the first request has to wait until
    // something listens there.
    ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program.Errors();
    const fs::path body = home / "body.txt";
    ASSERT_EQ(Curl("http://127.0.0.1:" + std::to_string(port) + "/tags.shtml", body), "200") << program.Errors();
    const std::string got = Text(body);
    // Piece by piece: "a<b" is escaped, the HTML value is left raw, 2>1 picks "yes", and the
    // method gets "/up" with its slash. The include gives only what is inside the body of
    // part.html, with 6*7 as 42 and a line end added. The refused include shows its own tag,
    // escaped, followed by " : " and a message that is not compared here.
    EXPECT_NE(got.find("<BODY>a&#60;b|<i>i</i>|yes|<b>/up</b>|part 42\r\n|&lt;!--7QINCLUDE ../secret.html--&gt; : "),
              std::string::npos)
        << got;
    // The search is for "secret</" because the refused tag is echoed with its file name, so plain
    // "secret" would be found even when the file's contents are not.
    EXPECT_EQ(got.find("secret</"), std::string::npos) << got;
    // The echoed tag begins with "&lt;", so an unprocessed tag is the only thing that could match.
    EXPECT_EQ(got.find("<!--7Q"), std::string::npos) << got;

    // The statistics count the request, as plain text.
    ASSERT_EQ(Curl("http://127.0.0.1:" + std::to_string(port) + "/7QHTMLSTATS", body), "200");
    const std::string stats = Text(body);
    // The count must not begin with 0, and the line ends around it show that it stands on a line
    // of its own.
    EXPECT_TRUE(std::regex_search(stats, std::regex("\r\nRequests received: [1-9][0-9]*\r\n"))) << stats;

    // The program is asked to end by a signal and must still exit with status 0.
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

// A real request's log line, in a half-hour time zone: Common Log Format with the
// zone's minutes.
TEST_F(WebPageTagsProgramTest, ARequestsLogLineIsInTheCommonLogFormatWithItsZonesMinutes)
{
    MakeStructure();
    AddMethod(true);
    fs::create_directories(home / "WebFolder");
    const std::string page = "<HTML><BODY>logged</BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "p.html", std::vector<uint8_t>(page.begin(), page.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Options options;
    // This zone is 5 hours 30 minutes ahead of UTC all year, so the offset is +0530 on whatever
    // day the test runs. A zone of whole hours could not show that the minutes are written.
    options.env["TZ"] = "Asia/Kolkata";
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure }, options);
    ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program.Errors();
    const fs::path body = home / "body.txt";
    ASSERT_EQ(Curl("http://127.0.0.1:" + std::to_string(port) + "/p.html?a=%22b", body), "200") << program.Errors();
    ASSERT_EQ(Curl("http://127.0.0.1:" + std::to_string(port) + "/none.html", body), "404");
    kill(program.Pid(), SIGTERM);
    // The log is read only after the program has ended, so no line can still be on its way to the
    // file.
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();

    const std::string log = Text(home / "WebLog.txt");
    // Group 1 is the request path, group 2 the status. Group 3, the byte count, only has to be a
    // number and is not compared.
    const std::regex line(R"(127\.0\.0\.1 - - \[\d\d/[A-Z][a-z][a-z]/\d{4}:\d\d:\d\d:\d\d \+0530\] )"
                          R"("GET (\S+) HTTP/1\.1" (\d{3}) (\d+)\n)");
    std::vector<std::string> paths, statuses;
    // The iterator passes over text that does not match, so a badly formed line appears as a
    // missing entry in the vectors below. The path is expected as it was sent, with "%22" not
    // decoded, and the 404 must be logged too.
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        paths.push_back((*it)[1]);
        statuses.push_back((*it)[2]);
    }
    EXPECT_EQ(paths, (std::vector<std::string> { "/p.html?a=%22b", "/none.html" })) << log;
    EXPECT_EQ(statuses, (std::vector<std::string> { "200", "404" })) << log;
}

} // namespace
