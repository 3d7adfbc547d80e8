// The commands a method uses to shape the answer of a web request, the way a browser
// meets them: the built 7q started with --web-port serves a project method "Page"
// typed as the user writes it; curl reads the answer's head and body over 127.0.0.1.
#include "tests/language/commands/StructureFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"

#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

const std::vector<TableDesc> kTables = { { "T", true, { { "F" } } } };

std::string Text(const fs::path& file)
{
    const std::vector<uint8_t> b = testsupport::ReadFileBytes(file);
    return std::string(b.begin(), b.end());
}

class WebAnswerCommandsProgramTest : public StructureFixture {};

TEST_F(WebAnswerCommandsProgramTest, HeadersAndAFileOfTheWebFolderAnswerAndLineEndsNeverSplitTheHead)
{
    const std::vector<std::string> page = {
        "$crlf := Char(13)+Char(10)",
        // A header block as "name: value" lines, then two arrays.
        "SET WEB HEADERS(\"X-Seven: yes\"+$crlf+\"X-Other: two words\")",
        "ARRAY TEXT($n;2)", "ARRAY TEXT($v;2)", "$n{1} := \"X-Third\"", "$v{1} := \"3\"", "$n{2} := \"\"",
        "$v{2} := \"skipped\"", "SET WEB HEADERS($n;$v)",
        // An empty line in a block, a value with a line end in it and a redirect with
        // one are refused.
        "SET WEB HEADERS(\"X-Bad: a\"+$crlf+$crlf+\"Injected: 1\")", "$bad := OK",
        "$n{1} := \"X-Bad\"", "$v{1} := \"a\"+Char(10)+\"Injected: 3\"", "SET WEB HEADERS($n;$v)", "$bad := $bad+OK",
        "SET WEB REDIRECT(\"http://127.0.0.1/x\"+$crlf+\"Injected: 2\")", "$redirect := OK",
        "ARRAY TEXT($hn;0)", "ARRAY TEXT($hv;0)", "GET WEB HEADERS($hn;$hv)",
        // A file outside the web folder is refused; the one inside is the answer.
        "SEND WEB FILE(\"../secret.txt\")", "$up := OK",
        "SEND WEB FILE(\"hello.txt\")", "$sent := OK",
        "ARRAY TEXT($r;4)", "$r{1} := \"X-Refused\"", "$r{2} := \"X-Seen\"", "$r{3} := \"X-Method\"", "$r{4} := \"X-Web\"",
        "ARRAY TEXT($rv;4)", "$rv{1} := String($bad)+String($redirect)+String($up)+String($sent)",
        "$rv{2} := $hv{Find in array($hn;\"X-Probe\")}", "$rv{3} := $hv{1}", "$rv{4} := String(Num(Web process))",
        "SET WEB HEADERS($r;$rv)",
    };
    MakeTables(kTables, {});
    std::vector<std::vector<uint8_t>> tokenised;
    Run(
        [&] {
            for (const std::string& text : page) {
                Handle line = TypedLine(text);
                tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                       reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
        },
        kGatewayLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Page", tokenised);
    fs::create_directories(home / "WebFolder");
    const std::string hello = "hello file";
    testsupport::WriteFileBytes(home / "WebFolder" / "hello.txt", std::vector<uint8_t>(hello.begin(), hello.end()));
    testsupport::WriteFileBytes(home / "secret.txt", { 's', 'e', 'c', 'r', 'e', 't' });

    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
    const fs::path body = home / "body.txt", head = home / "head.txt";
    const std::string status = webtest::Curl(
        "-D '" + head.string() + "' -H 'X-Probe: asked' 'http://127.0.0.1:" + std::to_string(port) + "/7QACTION/Page'",
        body);
    EXPECT_EQ(status, "200") << program.Errors();
    const std::string h = Text(head);
    EXPECT_NE(h.find("X-Seven: yes\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("X-Other: two words\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("X-Third: 3\r\n"), std::string::npos) << h;
    EXPECT_EQ(h.find("skipped"), std::string::npos) << "an empty name adds nothing";
    EXPECT_EQ(h.find("Injected"), std::string::npos) << "a line end never reaches the head: " << h;
    EXPECT_EQ(h.find("X-Bad"), std::string::npos) << "the refused block adds nothing";
    EXPECT_NE(h.find("X-Refused: 0001\r\n"), std::string::npos) << "both refused, the file outside refused, hello sent: " << h;
    EXPECT_NE(h.find("X-Seen: asked\r\n"), std::string::npos) << "the request's own header is read back";
    EXPECT_NE(h.find("X-Method: GET\r\n"), std::string::npos) << "the request line comes first";
    EXPECT_NE(h.find("X-Web: 1\r\n"), std::string::npos);
    EXPECT_EQ(Text(body), hello);

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

// A method that names another web folder is answered from it; the next request
// finds the folder it left.
TEST_F(WebAnswerCommandsProgramTest, SetWebRootServesTheFilesOfTheFolderItNames)
{
    const std::vector<std::string> page = {
        "SET WEB ROOT(\"Other\")",
        "SEND WEB FILE(\"hello.txt\")",
    };
    MakeTables(kTables, {});
    std::vector<std::vector<uint8_t>> tokenised;
    Run(
        [&] {
            for (const std::string& text : page) {
                Handle line = TypedLine(text);
                tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                       reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
        },
        kGatewayLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Page", tokenised);
    fs::create_directories(home / "WebFolder");
    fs::create_directories(home / "Other");
    const std::string first = "first folder", other = "other folder";
    testsupport::WriteFileBytes(home / "WebFolder" / "hello.txt", std::vector<uint8_t>(first.begin(), first.end()));
    testsupport::WriteFileBytes(home / "Other" / "hello.txt", std::vector<uint8_t>(other.begin(), other.end()));
    testsupport::WriteFileBytes(home / "Other" / "plain.txt", { 'p', 'l', 'a', 'i', 'n' });

    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
    const std::string url = "'http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.txt";
    EXPECT_EQ(webtest::Curl(url + "/7QACTION/Page'", body), "200") << program.Errors();
    EXPECT_EQ(Text(body), other);
    EXPECT_EQ(webtest::Curl(url + "/plain.txt'", body), "200") << program.Errors();
    EXPECT_EQ(Text(body), "plain") << "the server keeps the folder the method named";

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

// A method reads the body a client posted, as text and as a blob, and answers with a
// blob of its own type; the web folder's path is read back. A type that
// would split the answer's head is refused and never reaches it.
TEST_F(WebAnswerCommandsProgramTest, APostedBodyIsReadAndABlobOfItsOwnTypeAnswers)
{
    // With a body: the echo; without one: a type holding a line end, then the default.
    const std::vector<std::string> echo = {
        "DECLARE TEXT($text)", "DECLARE BLOB($blob)",
        "GET WEB REQUEST BODY($text)",
        "GET WEB REQUEST BODY($blob)",
        "$root := Get web root folder",
        "$rootOK := OK",
        "If ($text#\"\")",
        "TEXT TO BLOB($text+\"|\"+String(BLOB size($blob))+\"|\"+$root+\"|\"+String($rootOK);$out;3)",
        "SEND WEB BUFFER($out;\"application/x-seven\")",
        "Else",
        "TEXT TO BLOB(\"never\";$out;3)",
        "SEND WEB BUFFER($out;\"text/plain\"+Char(13)+Char(10)+\"Injected: 1\")",
        "$refused := OK",
        "TEXT TO BLOB(\"refused \"+String($refused);$out;3)",
        "SEND WEB BUFFER($out)",
        "End if",
    };
    MakeTables(kTables, {});
    std::vector<std::vector<uint8_t>> tokenised;
    Run(
        [&] {
            for (const std::string& text : echo) {
                Handle line = TypedLine(text);
                tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                       reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
        },
        kGatewayLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Echo", tokenised);

    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
    const std::string url = "'http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.txt", head = home / "head.txt";
    EXPECT_EQ(webtest::Curl("-D '" + head.string() + "' --data-binary 'posted=body' " + url + "/7QACTION/Echo'", body),
              "200")
        << program.Errors();
    // The default setting names "WebFolder" beside the structure, made at the server's start.
    const std::string folder = fs::canonical(home.path()).string() + "/WebFolder/";
    EXPECT_EQ(Text(body), "posted=body|11|" + folder + "|1") << program.Errors();
    EXPECT_NE(Text(head).find("Content-Type: application/x-seven\r\n"), std::string::npos) << Text(head);

    EXPECT_EQ(webtest::Curl("-D '" + head.string() + "' " + url + "/7QACTION/Echo'", body), "200") << program.Errors();
    EXPECT_EQ(Text(body), "refused 0");
    EXPECT_EQ(Text(head).find("Injected"), std::string::npos) << Text(head);
    EXPECT_NE(Text(head).find("Content-Type: text/html"), std::string::npos) << Text(head);

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace
