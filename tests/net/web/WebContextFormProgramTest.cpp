// A record shown in a web context the way a browser meets it: the built 7q serving
// with contexts over 127.0.0.1; a method run in the context makes two records and
// modifies the first, which comes back as the record's page; its link shows the
// second through the context.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/commands/RecordCommands.h"
#include "engine/database/CurrentSelections.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/TokenisedCode.h"
#include "net/web/WebTextConversions.h"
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

// The text of field `field` of record `record` of table 1; "?" when it cannot be read.
std::string StoredText(int32_t record, int16_t field)
{
    std::string text = "?";
    if (GotoRecord(record, 1)) {
        LanguageValueRecord value;
        if (ReadFieldOperand(FieldOperand { 1, field }, value) == noErr) {
            if (Handle h = ValueToTextHandle(value, false, nullptr)) {
                text.assign(*h, size_t(TbHandleGetSize(h)));
                TbHandleDispose(h);
            }
            ClearValue(value);
        }
    }
    UnloadRecord(1);
    return text;
}

// The page's form posts its fields back: the accept button saves them into the record,
// the cancel button leaves the record as stored, a post without either keeps them on
// the page only; the next run of the program reads what was saved.
TEST_F(WebContextFormProgramTest, PostedFieldsAreSavedByAcceptAndDroppedByCancel)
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
        MethodCodeBuilder make;
        for (int32_t value : { 41, 42 }) {
            make.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
            make.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(value).Take());
            make.AddLine(TokenLineBuilder().Field(2, 1).Kind(kTokAssign).Alpha("n" + std::to_string(value)).Take());
            make.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        }
        MethodCodeBuilder edit;
        edit.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        edit.AddLine(TokenLineBuilder().Command(kCmdModifyRecord).Take());
        MethodCodeBuilder add;
        add.AddLine(TokenLineBuilder().Command(kCmdAddRecord).Take());
        StoreProjectMethods({ { "Make", &make }, { "Edit", &edit }, { "New", &add } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
        ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program.Errors();
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const fs::path body = home / "body.html";
        auto text = [&] {
            const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
            return std::string(b.begin(), b.end());
        };
        // A context of its own, with the method's record shown; the form's action.
        auto showIn = [&](const std::string& method, std::string& action) {
            ASSERT_EQ(Curl(base + "/start.html", body), "200") << program.Errors();
            const std::string marker = webtest::FirstLinkContext(text());
            ASSERT_FALSE(marker.empty()) << text();
            ASSERT_EQ(Curl(base + "/7QMethod/" + method + marker, body), "200") << program.Errors();
            const std::string page = text();
            const size_t at = page.find("ACTION=\"/7Qdataentry/1/");
            ASSERT_NE(at, std::string::npos) << page << program.Errors();
            action = page.substr(at + 8, page.find('"', at + 8) - at - 8);
            EXPECT_NE(action.find("/%23%23"), std::string::npos) << action;
        };
        auto post = [&](const std::string& action, const std::string& data) {
            return webtest::Curl("--data-raw '" + data + "' '" + base + action + "'", body);
        };

        std::string action;
        ASSERT_EQ(Curl(base + "/start.html", body), "200");
        // A method that sends no page answers no page; its records are what counts.
        EXPECT_FALSE(Curl(base + "/7QMethod/Make" + webtest::FirstLinkContext(text()), body).empty());
        ASSERT_NO_FATAL_FAILURE(showIn("Edit", action));
        EXPECT_NE(text().find("NAME=\"7QField-1-1\" VALUE=\"41\""), std::string::npos) << text();

        // Neither button: the page shows the posted value, nothing is saved yet.
        ASSERT_EQ(post(action, "7QField-1-1=99"), "200") << program.Errors();
        EXPECT_NE(text().find("NAME=\"7QField-1-1\" VALUE=\"99\""), std::string::npos) << text();
        // Cancel: the record stays as stored, whatever was posted before or with it.
        EXPECT_FALSE(post(action, "7QField-1-2=gone&7QVar.cancel=Cancel").empty());

        // Accept with cancel too: accepted. Only the shown table's own fields take values
        // (table 0 is the shown one); names of other tables and fields are ignored.
        ASSERT_NO_FATAL_FAILURE(showIn("Edit", action));
        EXPECT_NE(text().find("VALUE=\"41\""), std::string::npos) << "the cancelled post changed the record";
        EXPECT_FALSE(post(action, "7QField-1-1=77&7QField-0-2=b+%26+%3Cc&7QField-1-9=5&7QField-2-1=6&"
                                  "7QVar.cancel=Cancel&7QVar.accept=OK")
                         .empty());

        // A new record is saved only when accepted.
        ASSERT_NO_FATAL_FAILURE(showIn("New", action));
        EXPECT_NE(text().find("NAME=\"7QField-1-1\" VALUE=\"0\""), std::string::npos) << text();
        EXPECT_FALSE(post(action, "7QField-1-1=5&7QField-1-2=fresh&7QVar.accept=OK").empty());
        ASSERT_NO_FATAL_FAILURE(showIn("New", action));
        EXPECT_FALSE(post(action, "7QField-1-1=6&7QVar.cancel=Cancel").empty());

        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    }

    const testsupport::ChildOutcome out = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string all;
        for (int32_t record : SelectionRecords(1))
            all += std::to_string(record) + "=" + StoredText(record, 1) + "," + StoredText(record, 2) + ";";
        testsupport::ChildReport("records", all);
    });
    // Accepted: 77 and the escaped text; untouched: 42; new: 5; nothing of the cancels.
    EXPECT_EQ(out.Text("records"), "0=77,b & <c;1=42,n42;2=5,fresh;");
}

// A selection shown in a context is a list page of 20 rows with links to its other
// pages; a row's link opens its record over the list (for entry after "MODIFY
// SELECTION", only shown after "DISPLAY SELECTION"), and the record's end shows the
// list again.
TEST_F(WebContextFormProgramTest, ASelectionIsAListPageWhoseRowsOpenTheirRecords)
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
        MethodCodeBuilder make;
        for (int32_t value = 1; value <= 25; ++value) {
            make.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
            make.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(value).Take());
            make.AddLine(TokenLineBuilder().Field(2, 1).Kind(kTokAssign).Alpha("n" + std::to_string(value)).Take());
            make.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        }
        MethodCodeBuilder modify, display;
        modify.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        modify.AddLine(TokenLineBuilder().Command(kCmdModifySelection).Take());
        display.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        display.AddLine(TokenLineBuilder().Command(kCmdDisplaySelection).Take());
        StoreProjectMethods({ { "Make", &make }, { "Modify", &modify }, { "Display", &display } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
        ASSERT_TRUE(programrun::WaitFor([&] { return Listening(port); }, 60)) << program.Errors();
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const fs::path body = home / "body.html";
        auto text = [&] {
            const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
            return std::string(b.begin(), b.end());
        };
        auto has = [&](const std::string& part) { return text().find(part) != std::string::npos; };
        std::string marker;
        auto context = [&] {
            ASSERT_EQ(Curl(base + "/start.html", body), "200") << program.Errors();
            marker = webtest::FirstLinkContext(text());
            ASSERT_FALSE(marker.empty()) << text();
        };
        auto post = [&](const std::string& data) {
            return webtest::Curl("--data-raw '" + data + "' '" + base + "/7Qdataentry/1/0" + marker + "'", body);
        };

        ASSERT_NO_FATAL_FAILURE(context());
        EXPECT_FALSE(Curl(base + "/7QMethod/Make" + marker, body).empty());
        ASSERT_EQ(Curl(base + "/7QMethod/Modify" + marker, body), "200") << program.Errors();
        // The first page: rows 1 to 20, each marked by the program's picture, a link to
        // the second page.
        EXPECT_TRUE(has("<TH>Name</TH>")) << text();
        EXPECT_TRUE(has("<TD>n20</TD>")) << text();
        EXPECT_FALSE(has("<TD>n21</TD>")) << text();
        EXPECT_TRUE(has("<A HREF=\"/7Qdisprec/1" + marker + "\"><IMG Src=\"/7Qimg/7Qtrueres/996\"")) << text();
        EXPECT_TRUE(has("1 <A Href=\"/7QDisplaySel/2" + marker + "\">2</A> ")) << text();
        ASSERT_EQ(Curl(base + "/7QDisplaySel/2" + marker, body), "200");
        EXPECT_TRUE(has("<TD>n21</TD>")) << text();
        EXPECT_TRUE(has("<TD>n25</TD>")) << text();
        EXPECT_FALSE(has("<TD>n20</TD>")) << text();

        // A row opens its record for entry; its accept saves it and shows the list again.
        ASSERT_EQ(Curl(base + "/7Qdisprec/22" + marker, body), "200");
        EXPECT_TRUE(has("NAME=\"7QField-1-1\" VALUE=\"22\">")) << text();
        EXPECT_TRUE(has("NAME=\"7QVar.cancel\"")) << text();
        ASSERT_EQ(post("7QField-1-1=220&7QVar.accept=OK"), "200") << program.Errors();
        EXPECT_TRUE(has("<TD>220</TD>")) << text();
        EXPECT_TRUE(has("<TD>n25</TD>")) << "the list's page was kept: " << text();

        // A method run while the list is shown is run by it; its "DISPLAY SELECTION" shows
        // the list again, where a record only shows its values: a post changes nothing.
        ASSERT_EQ(Curl(base + "/7QMethod/Display" + marker, body), "200") << program.Errors();
        EXPECT_TRUE(has("<TD>n1</TD>")) << text();
        ASSERT_EQ(Curl(base + "/7Qdisprec/1" + marker, body), "200");
        EXPECT_TRUE(has("VALUE=\"1\" READONLY")) << text();
        EXPECT_FALSE(has("7QVar.cancel")) << text();
        ASSERT_EQ(post("7QField-1-1=999&7QVar.accept=OK"), "200") << program.Errors();
        EXPECT_TRUE(has("<TD>n1</TD>")) << text();
        // The value posted shows nowhere in the list (the context's marker, a random
        // number in every link, may hold the same digits).
        EXPECT_FALSE(has("<TD>999</TD>")) << text();

        // The list's own button ends it.
        EXPECT_FALSE(post("7QVar.accept=OK").empty());
        EXPECT_FALSE(has("<TH>Name</TH>")) << text();

        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    }

    const testsupport::ChildOutcome out = RunInNewProcess([] {
        SelectAllRecords(1);
        const std::vector<int32_t> records = SelectionRecords(1);
        testsupport::ChildReport("count", int64_t(records.size()));
        testsupport::ChildReport("first", records.empty() ? "" : StoredText(records.front(), 1));
        testsupport::ChildReport("22nd", records.size() < 22 ? "" : StoredText(records[21], 1));
    });
    EXPECT_EQ(out.Int("count"), 25);
    EXPECT_EQ(out.Text("first"), "1");
    EXPECT_EQ(out.Text("22nd"), "220");
}

} // namespace
