// The menu-bar page the way a browser meets it: the built 7q serving with contexts
// over 127.0.0.1 a structure with a stored menu bar; "/7QHome" shows the bar, its link
// runs the item's method inside the context, and the page comes back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/lists/StoredMenuBars.h"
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
#include <string>
#include <vector>

namespace {

using webtest::Listening;
using webtest::Curl;

using namespace dbrun;

// The subclass adds nothing; it gives the test its own suite name over the shared database
// fixture. The test first writes the structure, then the web folder, then starts the program,
// because the program is a separate process that can only see what is already on disk.
class WebMenuBarProgramTest : public DatabaseRunFixture {};

TEST_F(WebMenuBarProgramTest, TheHomePageShowsTheBarAndItsLinkRunsTheItem)
{
    const fs::path seen = home / "seen.xml";
    MakeStructure();
    {
        // The memory manager and then the resource manager have to exist before the resource file
        // is opened. This block takes the resource manager down again at its end, before the
        // program starts.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        // "Hello" exports a document: proof that it ran.
        MethodCodeBuilder hello;
        {
            // The first line reads vOut := create document("seen"). The second one exports vOut to
            // the path in seen, so that file is the trace the method leaves.
            TokenLineBuilder b;
            b.Named(kTokProcessVariable, "vOut").Kind(kTokAssign).Command(kCmdDomCreateDocument);
            b.Kind(kTokOpenParen).Alpha("seen").Kind(kTokCloseParen);
            hello.AddLine(b.Take());
        }
        {
            TokenLineBuilder b;
            b.Command(kCmdDomExportFile).Kind(kTokOpenParen).Named(kTokProcessVariable, "vOut");
            b.Kind(kTokSeparator).Alpha(seen.string()).Kind(kTokCloseParen);
            hello.AddLine(b.Take());
        }
        StoreOnlyProjectMethod("Hello", hello);
        // "Say hello" names the method stored above. "None" names "Nope", which is not stored, so
        // the page has to show it without a link.
        menutest::Menu file { "File", { menutest::Item { "Say hello", "Hello" }, menutest::Item { "None", "Nope" } } };
        // The one bar holds menu 300, so the address of "Say hello" is 1-1-1: bar 1, menu 1, item
        // 1.
        menutest::PutStoredBars({ { { 300 } } }, { { 300, file } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    fs::create_directories(home / "WebFolder");
    // The page needs a link of its own: the server writes the context into it, and
    // FirstLinkContext reads it back from there.
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    // The port opens some time after the process starts, so the test polls before its first
    // request.
    ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program.Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.html";
    auto text = [&] {
        const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
        return std::string(b.begin(), b.end());
    };

    // A page of the web folder starts the context; its link carries the context home.
    ASSERT_EQ(Curl(base + "/start.html", body), "200") << program.Errors();
    std::string page = text();
    const std::string context = webtest::FirstLinkContext(page);
    ASSERT_FALSE(context.empty()) << page;
    ASSERT_EQ(Curl("'" + base + "/7QHome" + context + "'", body), "200")
        << program.Errors();
    page = text();
    EXPECT_NE(page.find("<TITLE>Menu Bar 1</TITLE>"), std::string::npos) << page;
    EXPECT_NE(page.find("<FONT COLOR=\"#777777\"><B>&nbsp;</B>None   </FONT>"), std::string::npos) << page;
    const std::string start = "<A Href=\"";
    // The context number differs from run to run, so the search stops at the escaped "##" before
    // it.
    const size_t at = page.find(start + "/7Qmenu/1-1-1/%23%23");
    ASSERT_NE(at, std::string::npos) << page;
    // The link begins 9 characters after the match, past the opening text, and runs up to its
    // closing quote.
    const std::string link = page.substr(at + start.size(), page.find('"', at + start.size()) - at - start.size());
    // Showing the bar runs no item. Without this check a file written too early would pass for the
    // effect of the link.
    EXPECT_FALSE(fs::exists(seen));

    ASSERT_EQ(Curl("'" + base + link + "'", body), "200") << program.Errors();
    EXPECT_TRUE(fs::exists(seen)) << "the item's method did not run\n" << text() << program.Errors();
    EXPECT_NE(text().find("<TITLE>Menu Bar 1</TITLE>"), std::string::npos) << text();
    // An item the page does not link runs nothing.
    fs::remove(seen);
    // The tail from "/%23%23" on is the context. Reusing it keeps the next request in the same
    // context, so the item alone is the reason that nothing runs.
    const std::string marker = link.substr(link.find("/%23%23"));
    // The answer's code is not checked; the test is whether the file comes back.
    Curl("'" + base + "/7Qmenu/1-1-2" + marker + "'", body);
    EXPECT_FALSE(fs::exists(seen));

    // The program has to end by itself on SIGTERM with exit code 0.
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace
