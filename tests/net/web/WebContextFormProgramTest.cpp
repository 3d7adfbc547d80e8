// A record shown in a web context the way a browser meets it: the built 7q serving
// with contexts over 127.0.0.1; a method run in the context makes two records and
// modifies the first, which comes back as the record's page; its link shows the
// second through the context.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/commands/RecordCommands.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/net/xml/XmlLint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using webtest::Listening;

using namespace dbrun;

std::string Curl(const std::string& url, const fs::path& body) { return webtest::CurlUrl(url, body); }

class WebContextFormProgramTest : public DatabaseRunFixture {};

TEST_F(WebContextFormProgramTest, AModifiedRecordIsShownInTheContextAndItsLinkShowsTheNext)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "Name", kFieldAlpha, 20, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        MethodCodeBuilder show;
        for (int32_t value : { 41, 42 }) {
            show.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
            show.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(value).Take());
            show.AddLine(TokenLineBuilder().Field(2, 1).Kind(kTokAssign).Alpha("a<\"" + std::to_string(value)).Take());
            show.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        }
        show.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        show.AddLine(TokenLineBuilder().Command(kCmdModifyRecord).Take());
        StoreOnlyProjectMethod("Show", show);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program.Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.html";
    auto text = [&] {
        const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
        return std::string(b.begin(), b.end());
    };

    ASSERT_EQ(Curl(base + "/start.html", body), "200") << program.Errors();
    std::string page = text();
    const std::string marker = webtest::FirstLinkContext(page);
    ASSERT_FALSE(marker.empty()) << page;

    // The method's record entry is the record's page.
    ASSERT_EQ(Curl(base + "/7QMethod/Show" + marker, body), "200") << text() << program.Errors();
    page = text();
    EXPECT_NE(page.find("NAME=\"7QField-1-1\" VALUE=\"41\""), std::string::npos) << page << program.Errors();
    // Values and names are escaped: a value cannot end its attribute.
    EXPECT_NE(page.find("<TD>Name</TD><TD><INPUT TYPE=\"text\" NAME=\"7QField-1-2\" VALUE=\"a&#60;&#34;41\">"),
              std::string::npos)
        << page;
    const size_t next = page.find("<A HREF=\"/7Qdisprec/2/%23%23");
    ASSERT_NE(next, std::string::npos) << page;
    const std::string link = page.substr(next + 9, page.find('"', next + 9) - next - 9);

    // Its link goes to the context, which shows the second record.
    ASSERT_EQ(Curl(base + link, body), "200") << program.Errors();
    page = text();
    EXPECT_NE(page.find("NAME=\"7QField-1-1\" VALUE=\"42\""), std::string::npos) << page;
    EXPECT_NE(page.find("<B>2</B>"), std::string::npos) << page;
    // A refresh shows it again; the method did not run again (still two records).
    ASSERT_EQ(Curl(base + "/7QRefresh" + marker, body), "200") << program.Errors();
    page = text();
    EXPECT_NE(page.find("VALUE=\"42\""), std::string::npos) << page;
    EXPECT_EQ(page.find("/7Qdisprec/3/"), std::string::npos) << page;

    // The second page of the selection holds what is past its first 20 rows: the last.
    ASSERT_EQ(Curl(base + "/7QDisplaySel/2" + marker, body), "200") << program.Errors();
    page = text();
    EXPECT_EQ(page.find("/7Qdisprec/1/"), std::string::npos) << page;
    EXPECT_NE(page.find("<B>2</B>"), std::string::npos) << page;

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace
