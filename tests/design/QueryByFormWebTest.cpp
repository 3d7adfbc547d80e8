// Query by form in a process serving a browser, in the started program on the demo
// database: the query road gives the form to the web server's page exchange, which
// sends the table's input form as the page; with no browser context to answer it the
// query ends cancelled and the method stops, never waiting for a screen.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/entry/EntryProcess.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryLines.h"
#include "language/runtime/QueryRoad.h"
#include "net/web/VWebContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

class QueryByFormWebTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

TEST_F(QueryByFormWebTest, TheFormGoesToTheBrowserAndAnUnansweredPageEndsItCancelled)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            WebProcess* web = AttachWebProcess(0, 0);
            ASSERT_NE(web, nullptr);
            web->servedContext = 0;
            CurrentEntryProcess().webServed = 1;
            const QueryRoadResult result = RunQuery(1, true, TableQueryLines(1), false, 0);
            testsupport::ChildReport("result", int64_t(result));
            testsupport::ChildReport("stopped", CurrentLanguageProcess().stopCode == kStopTold);
            testsupport::ChildReport("sent", int64_t(web->responseSent));
            const std::string page =
                web->output.handle ? std::string(*web->output.handle, size_t(web->output.length)) : std::string();
            testsupport::ChildReport("page is the input form", page.find("<TITLE>Data Entry: Input</TITLE>") != std::string::npos);
            CurrentLanguageProcess().stopCode = 0;
            CurrentEntryProcess().webServed = 0;
            DetachWebProcess();
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("result"), int64_t(QueryRoadResult::NotRun));
    EXPECT_TRUE(out.Bool("stopped")) << "nobody can answer the page: the method stops";
    EXPECT_EQ(out.Int("sent"), 1) << "the form went as the page";
    EXPECT_TRUE(out.Bool("page is the input form"));
}

} // namespace
