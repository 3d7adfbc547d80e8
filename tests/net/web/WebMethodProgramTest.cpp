// Web methods the way a browser meets them: the built 7q started with --web-port on a
// structure whose project method "Echo" exports what it received, and whose web
// authentication method refuses one URL; curl posts a multipart form over 127.0.0.1.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/runtime/TokenisedCode.h"
#include "net/xml/DomCommands.h"
#include "storage/PseudoResources.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/net/xml/XmlLint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using webtest::Listening;
using webtest::Curl;

using namespace dbrun;

constexpr uint32_t kDatabaseMethodsType = 0x44425052; // 'DBPR'

Handle SetElement(const std::string& element, const std::function<void(TokenLineBuilder&)>& value)
{
    TokenLineBuilder b;
    b.Command(kCmdDomSetElementValue).Kind(kTokOpenParen).Named(kTokProcessVariable, "vOut").Kind(kTokSeparator);
    b.Alpha(element).Kind(kTokSeparator);
    value(b);
    b.Kind(kTokCloseParen);
    return b.Take();
}

// curl's status line code, the body into `body`.
class WebMethodProgramTest : public DatabaseRunFixture {
protected:
    // "Echo" (a project method) and "On Web Authentication" into the structure.
    void AddMethods(const fs::path& seen, bool contexts = false)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        if (contexts) {
            Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
            ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        }
        MethodCodeBuilder echo;
        {
            TokenLineBuilder b;
            b.Named(kTokProcessVariable, "vOut").Kind(kTokAssign).Command(kCmdDomCreateDocument);
            b.Kind(kTokOpenParen).Alpha("seen").Kind(kTokCloseParen);
            echo.AddLine(b.Take());
        }
        echo.AddLine(SetElement("seen/title", [](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "title"); }));
        echo.AddLine(SetElement("seen/upload", [](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "upload"); }));
        echo.AddLine(SetElement("seen/rest", [](TokenLineBuilder& b) { b.Parameter(1); }));
        {
            TokenLineBuilder b;
            b.Command(kCmdDomExportFile).Kind(kTokOpenParen).Named(kTokProcessVariable, "vOut");
            b.Kind(kTokSeparator).Alpha(seen.string()).Kind(kTokCloseParen);
            echo.AddLine(b.Take());
        }
        {
            TokenLineBuilder b;
            b.Command(kCmdDomCloseDocument).Kind(kTokOpenParen).Named(kTokProcessVariable, "vOut");
            b.Kind(kTokCloseParen);
            echo.AddLine(b.Take());
        }
        StoreOnlyProjectMethod("Echo", echo);

        // $0 := ($1 # "/7QACTION/Echo/deny")
        MethodCodeBuilder auth;
        {
            TokenLineBuilder b;
            b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(7).Alpha("/7QACTION/Echo/deny");
            auth.AddLine(b.Take());
        }
        MethodCode code = auth.Take(true);
        int16_t id = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        Handle table = TbHandleNewZeroed(20);
        std::memcpy(*table + 3 * 2, &id, 2); // database method 4
        ASSERT_EQ(noErr, PseudoAddResource(table, kDatabaseMethodsType, 0));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(WebMethodProgramTest, AMultipartPostReachesTheMethodAndTheAuthenticationMethodRefusesItsUrl)
{
    const fs::path seen = home / "seen.xml";
    const fs::path upload = home / "upload.txt";
    testsupport::WriteFileBytes(upload, { 'f', 'i', 'l', 'e', '-', 'b', 'y', 't', 'e', 's' });
    MakeStructure();
    AddMethods(seen);
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program.Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.txt";

    // A text field and a file, as a browser posts them.
    Curl("-F 'title=Hello web' -F 'upload=@" + upload.string() + ";type=text/plain' " + base +
             "/7QACTION/Echo/more?x=1",
         body);
    ASSERT_TRUE(fs::exists(seen)) << "the method did not run\n" << program.Errors();
    EXPECT_EQ("Hello web", xmllint::XPath(seen, "string(/seen/title)"));
    const std::string file = xmllint::XPath(seen, "string(/seen/upload)");
    EXPECT_EQ(file.rfind("; filename=\"upload.txt\"", 0), 0u) << file;
    EXPECT_NE(file.find("file-bytes"), std::string::npos) << file;
    EXPECT_EQ("/more?x=1", xmllint::XPath(seen, "string(/seen/rest)"));

    // The authentication method refuses this URL: 401, and the method does not run.
    fs::remove(seen);
    EXPECT_EQ(Curl(base + "/7QACTION/Echo/deny", body), "401");
    EXPECT_FALSE(fs::exists(seen));
    // A method the URL does not name runs nothing either.
    EXPECT_NE(Curl(base + "/7QACTION/Nothing", body), "200");
    EXPECT_FALSE(fs::exists(seen));

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

// The first link of a page: its href.
std::string FirstLink(const std::string& page)
{
    const size_t at = page.find("HREF=\"");
    if (at == std::string::npos)
        return {};
    const size_t end = page.find('"', at + 6);
    return page.substr(at + 6, end - at - 6);
}

TEST_F(WebMethodProgramTest, ABrowserFollowsItsContextThroughThreePagesAndEndsIt)
{
    MakeStructure();
    AddMethods(home / "seen.xml", true);
    fs::create_directories(home / "WebFolder");
    for (int i = 1; i <= 3; ++i) {
        const std::string page = "<HTML><BODY>page " + std::to_string(i) + " <A HREF=\"page" + std::to_string(i + 1) +
                                 ".html\">next</A></BODY></HTML>";
        testsupport::WriteFileBytes(home / "WebFolder" / ("page" + std::to_string(i) + ".html"),
                                    std::vector<uint8_t>(page.begin(), page.end()));
    }
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program.Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.txt";
    auto text = [&] {
        const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
        return std::string(b.begin(), b.end());
    };

    // Each page's link carries the context: the same number on every page.
    ASSERT_EQ(Curl(base + "/page1.html", body), "200") << program.Errors();
    std::string link = FirstLink(text());
    const size_t marker = link.find("/%23%23");
    ASSERT_NE(marker, std::string::npos) << text() << program.Errors();
    const std::string context = link.substr(marker);
    const std::string number = context.substr(7, context.find('.') - 7);
    EXPECT_GT(std::stoll(number), 0) << link;
    const std::string second = link;
    for (int i = 2; i <= 3; ++i) {
        ASSERT_EQ(Curl(base + link, body), "200") << link;
        EXPECT_NE(text().find("page " + std::to_string(i)), std::string::npos) << text();
        link = FirstLink(text());
        EXPECT_NE(link.find(context), std::string::npos) << link << " in context " << context;
    }
    // Another browser gets another context.
    ASSERT_EQ(Curl(base + "/page1.html", body), "200");
    EXPECT_EQ(FirstLink(text()).find(context), std::string::npos) << FirstLink(text());

    // "/7QProcess" ends the context and closes the window.
    ASSERT_EQ(Curl(base + "/7QProcess" + context, body), "200");
    EXPECT_NE(text().find("<BODY onload=\"window.close();\">"), std::string::npos) << text();
    // Its number is gone: a page under it starts a new context.
    ASSERT_EQ(Curl(base + second, body), "200");
    EXPECT_NE(text().find("page 2"), std::string::npos) << text();
    EXPECT_EQ(FirstLink(text()).find(context), std::string::npos) << FirstLink(text());

    // The authentication method refuses to start a context for this URL.
    EXPECT_EQ(Curl(base + "/7QACTION/Echo/deny", body), "401");

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace
