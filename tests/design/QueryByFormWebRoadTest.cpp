// Query by form from a browser, the way one meets it: the built 7q makes the demo, serves
// it with contexts on 127.0.0.1; curl opens a page of the web folder, whose link carries
// the browser's context, then asks in that context for "/7QACTION/Find", whose method
// queries the contacts by their input form (QUERY EDITOR with the star). The page is the
// input form with an input per field (a request that names no context gets the form as
// text only, since nobody could post it back); the City posted finds its contact, and
// the method's next page says how many were found.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

const startupmethod::TypedTable kContacts { "Contacts",
                                            { { "Name", kFieldAlpha },
                                              { "City", kFieldAlpha },
                                              { "Phone", kFieldAlpha },
                                              { "Favourite", kFieldBooleanValue } } };

bool Has(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

// The form's action: where the page posts its answer.
std::string FormAction(const std::string& page)
{
    const size_t at = page.find("Action=\"");
    return at == std::string::npos ? std::string() : page.substr(at + 8, page.find('"', at + 8) - at - 8);
}

class QueryByFormWebRoadTest : public startupmethod::StartupMethodProgramTest {
protected:
    // The demo as the program makes it on its first run, then served with contexts and
    // given the project method "Find".
    void MakeDemoWithFind(uint16_t port)
    {
        fs::create_directories(demo.parent_path());
        programrun::MakeSandbox(home.path());
        {
            programrun::Program make(home.path(), { "--web-port", std::to_string(port), "--demo", demo.string() });
            ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << make.Errors();
            kill(make.Pid(), SIGTERM);
            { const int rc = make.Finish(60); ASSERT_EQ(rc, 0) << make.Errors(); }
        }
        const std::vector<Handle> find = Typed(
            { "QUERY EDITOR([Contacts];*)",
              "ALERT(\"OK \"+String(OK)+\", found \"+String(Records in selection([Contacts]))+\": \"+[Contacts]Name)" },
            { kContacts });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home / "examples" / "Demo.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // The first run left its web settings behind: served with contexts ('wcgi' 0)
        // replaces them.
        PseudoRemoveResourceByID(0x77636769, -1, true);
        Handle contexts = TbHandleNewZeroed(4);
        ASSERT_EQ(noErr, PseudoAddResource(contexts, 0x77636769, -1));
        PseudoRemoveResourceByID(0x636F6F6B, -1, true);
        Handle absolute = TbHandleNewZeroed(4); // 'cook' 0: every URL carries the context
        ASSERT_EQ(noErr, PseudoAddResource(absolute, 0x636F6F6B, -1));
        MethodCodeBuilder method;
        for (Handle line : find)
            method.AddLine(line);
        StoreProjectMethods({ { "Find", &method } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
        // A page of the web folder whose link gives the browser its context.
        const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
        for (const fs::path& folder : { home / "WebFolder", home / "examples" / "WebFolder" }) {
            fs::create_directories(folder);
            testsupport::WriteFileBytes(folder / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
        }
    }

    fs::path demo = home / "examples" / "Demo.7QB";
};

TEST_F(QueryByFormWebRoadTest, APostedCityFindsItsContactAndTheNextPageShowsTheCount)
{
    const uint16_t port = webtest::FreePort();
    MakeDemoWithFind(port);
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), demo.string() });
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.html";
    auto text = [&] {
        const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
        return std::string(b.begin(), b.end());
    };

    ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
    const std::string marker = webtest::FirstLinkContext(text());
    ASSERT_FALSE(marker.empty()) << text();
    ASSERT_EQ(webtest::CurlUrl(base + "/7QACTION/Find" + marker, body), "200") << program.Errors();
    std::string page = text();
    for (const char* part : { "<TITLE>Data Entry: Input</TITLE>", "City:", "Name=\"7QField-1-1\" Value=\"\"",
                              "Name=\"7QField-1-2\" Value=\"\"", "Name=\"7QField-1-3\" Value=\"\"",
                              "<INPUT Type=\"checkbox\" Name=\"7QField-1-4\">Favourite",
                              "<INPUT Type=\"submit\" Name=\"7QVar.bOK\" Value=\"OK\">" })
        EXPECT_TRUE(Has(page, part)) << part << "\n" << page;
    const std::string action = FormAction(page);
    ASSERT_NE(action.find("/7Qdataentry/1/"), std::string::npos) << page;

    ASSERT_EQ(webtest::Curl("--data-raw '7QField-1-2=Erlangen&7QVar.bOK=OK' '" + base + action + "'", body), "200")
        << program.Errors();
    page = text();
    EXPECT_TRUE(Has(page, "<TITLE>7Q Dialog</TITLE>")) << page;
    EXPECT_TRUE(Has(page, "OK 1, found 1: Emmy Noether")) << page << program.Errors();

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace
