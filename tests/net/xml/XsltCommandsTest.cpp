// The XSLT commands reached the way a method reaches them: files transformed with a
// stylesheet parameter and compared with xsltproc after canonical layout, BLOBs into a
// BLOB, the problems of a run (the first one kept, OK 0, the next run clean), wrong
// kinds, and a stylesheet that names the network.
#include "tests/net/xml/XmlMethodFixture.h"

#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xmlmethod::XmlMethodFixture;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The years and their order are what the expectations rest on. From 0 all three books are listed,
// so First is number 1 and Third number 3; from 2000 First drops out and Third becomes number 2.
const char* const kBooks = "<?xml version=\"1.0\"?>\n"
                           "<books><book year=\"1999\">First</book><book year=\"2005\">Second</book>"
                           "<book year=\"2011\">Third</book></books>\n";

// One parameter: the year from which books are listed.
const char* const kListFrom = "<?xml version=\"1.0\"?>\n"
                              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                              "  <xsl:param name=\"from\" select=\"0\"/>\n"
                              "  <xsl:template match=\"/books\">\n"
                              "    <list from=\"{$from}\">\n"
                              "      <xsl:for-each select=\"book[@year &gt;= $from]\">\n"
                              "        <title n=\"{position()}\"><xsl:value-of select=\".\"/></title>\n"
                              "      </xsl:for-each>\n"
                              "    </list>\n"
                              "  </xsl:template>\n"
                              "</xsl:stylesheet>\n";

// Canonical XML evens out attribute order, quoting and the short form of empty elements, so two
// processors' results can be compared as text. A failing xmllint gives a marker text holding its
// output, which then shows in the failed expectation.
std::string Canonical(const fs::path& file)
{
    int status = -1;
    const std::string out = xmllint::Run("xmllint --nonet --c14n " + xmllint::Quote(file.string()) + " 2>&1", &status);
    return status == 0 ? out : "<not canonical: " + out + ">";
}

// Each test gets its own fixture object and so its own directory: a result file found there was
// written by that same test.
class XsltCommandsTest : public XmlMethodFixture {
protected:
    fs::path Write(const std::string& name, const std::string& content)
    {
        const fs::path p = dir / name;
        testsupport::WriteFileBytes(p, Bytes(content));
        return p;
    }
    // A path as a string literal of the method's text, so the path itself must hold no double
    // quote.
    static std::string Q(const fs::path& p) { return "\"" + p.string() + "\""; }
    // The recorded problem of the process (884 into fresh variables).
    struct Problem {
        std::string message;
        double line, column;
    };
    // This runs a method of its own, and RunText zeroes the handler code first. Read Raised()
    // before calling it, as the tests below do; afterwards the code of the transform is gone.
    Problem LastProblem()
    {
        // The numbers start at -1 so that a 0 read back was written by the command and is not a
        // leftover of the preparation.
        EXPECT_EQ(0, RunText({ "vMessage:=\"\"", "vLine:=-1", "vColumn:=-1", "XsltGetError(vMessage;vLine;vColumn)" }));
        return { TextVar("vMessage"), NumberVar("vLine"), NumberVar("vColumn") };
    }

    testsupport::TempDir dir;
};

TEST_F(XsltCommandsTest, AFileTransformWithAParameterMatchesXsltproc)
{
    const fs::path xml = Write("books.xml", kBooks), xsl = Write("list.xsl", kListFrom);
    const fs::path ours = dir / "ours.xml", theirs = dir / "theirs.xml";
    // The result's path in a variable, as a method keeps one.
    ASSERT_EQ(0, RunText({ "vResult:=" + Q(ours), "XsltSetParameter(\"from\";\"2000\")",
                           "XsltApply(" + Q(xml) + ";" + Q(xsl) + ";vResult)", "vOk:=OK" }));
    // OK was copied to a variable inside the method, right after the transform, so no later
    // command can have changed it.
    EXPECT_EQ(1, NumberVar("vOk"));
    EXPECT_EQ(0, Raised());
    int status = -1;
    // For xsltproc --param takes an XPath expression, so 2000 is a number there, while the method
    // passes text. The outcome is the same either way: the comparison in the stylesheet converts
    // both sides to numbers, and the list's from attribute prints 2000.
    const std::string said = xmllint::Run("xsltproc --nonet --param from 2000 -o " + xmllint::Quote(theirs.string()) + " " +
                                              xmllint::Quote(xsl.string()) + " " + xmllint::Quote(xml.string()) + " 2>&1",
                                          &status);
    // Without a reference file the comparison would say nothing about the command, so the test
    // stops here and shows what the tool said.
    ASSERT_EQ(0, status) << said;
    const std::string canonical = Canonical(ours);
    EXPECT_EQ(Canonical(theirs), canonical);
    // position() counts the selected books, not those of the source: 2005 gives 1 and 2011 gives
    // 2, so Third carries 2.
    EXPECT_NE(std::string::npos, canonical.find("<title n=\"2\">Third</title>")) << canonical;
    EXPECT_EQ(std::string::npos, canonical.find("First")) << "the parameter was used";
}

TEST_F(XsltCommandsTest, BlobsAreTransformedIntoABlobAndAFailureLeavesItAsItWas)
{
    SetBlobVar("vXml", kBooks);
    SetBlobVar("vXsl", kListFrom);
    SetBlobVar("vOut", "earlier");
    ASSERT_EQ(0, RunText({ "XsltApply(vXml;vXsl;vOut)", "vOk:=OK" }));
    EXPECT_EQ(1, NumberVar("vOk"));
    const std::string out = BlobVar("vOut");
    // No parameter was set in this test, so the stylesheet's default of 0 applies and the book of
    // 1999 is listed first.
    EXPECT_NE(std::string::npos, out.find("<title n=\"1\">First</title>")) << out;

    // The good run replaced the BLOB. It gets its known bytes back so that the failing run has
    // something to leave untouched.
    SetBlobVar("vOut", "earlier");
    // The inner book element is never closed, so the source is not well-formed and parsing fails
    // before there is anything to transform.
    SetBlobVar("vXml", "<books><book>unclosed</books>");
    RunText({ "XsltApply(vXml;vXsl;vOut)" });
    EXPECT_EQ(0, Ok());
    EXPECT_EQ(9980, Raised());
    EXPECT_EQ("earlier", BlobVar("vOut")) << "a failed run leaves the result as it was";
    EXPECT_NE("", LastProblem().message);
}

TEST_F(XsltCommandsTest, TheWrongInputsAreProblemsOfTheRun)
{
    const fs::path xml = Write("books.xml", kBooks), xsl = Write("list.xsl", kListFrom);
    // One path serves all the cases and is never created by the test, so a case that wrote a
    // result would fail its own check and those after it.
    const fs::path result = dir / "result.xml";
    SetBlobVar("vBlob", kBooks);
    struct Case {
        const char* what;
        std::string line;
        const char* message;
    };
    // The first two have the right kinds but name a file that isn't there; the last two fail on
    // the kinds themselves, once mixed and once with neither BLOBs nor texts.
    const Case cases[] = {
        { "a missing stylesheet", "XsltApply(" + Q(xml) + ";" + Q(dir / "none.xsl") + ";" + Q(result) + ")",
          "Could not find input file" },
        { "a missing source", "XsltApply(" + Q(dir / "none.xml") + ";" + Q(xsl) + ";" + Q(result) + ")",
          "Could not find input file" },
        { "a BLOB with paths", "XsltApply(vBlob;" + Q(xsl) + ";" + Q(result) + ")",
          "The command was expecting blob or str variables" },
        { "three numbers", "XsltApply(1;2;3)", "The command was expecting blob or str variables" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunText({ c.line });
        EXPECT_EQ(0, Ok());
        EXPECT_EQ(9980, Raised());
        const Problem p = LastProblem();
        EXPECT_EQ(c.message, p.message);
        // These problems have no place in a document, and the command reports that as 0,
        // overwriting the -1 that LastProblem put there.
        EXPECT_EQ(0, p.line);
        EXPECT_EQ(0, p.column);
        EXPECT_FALSE(fs::exists(result)) << "nothing written";
    }
}

TEST_F(XsltCommandsTest, TheFirstProblemOfARunIsKeptAndTheNextRunStartsClean)
{
    // Two errors: the stylesheet's unknown functions on line 4, then the run's failure.
    const fs::path xml = Write("books.xml", kBooks);
    const fs::path bad = Write("bad.xsl", "<?xml version=\"1.0\"?>\n"
                                          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                                          "  <xsl:template match=\"/\">\n"
                                          "    <r><xsl:value-of select=\"missing()\"/><xsl:value-of select=\"other()\"/></r>\n"
                                          "  </xsl:template>\n"
                                          "</xsl:stylesheet>\n");
    const fs::path good = Write("list.xsl", kListFrom), out = dir / "out.xml";
    RunText({ "XsltApply(" + Q(xml) + ";" + Q(bad) + ";" + Q(out) + ")" });
    EXPECT_EQ(0, Ok());
    EXPECT_EQ(9980, Raised());
    const Problem first = LastProblem();
    // Both calls are wrong, so finding the name of the first and not of the second shows that a
    // later error did not replace or extend the recorded one.
    EXPECT_NE(std::string::npos, first.message.find("missing")) << first.message;
    EXPECT_EQ(std::string::npos, first.message.find("other")) << first.message;
    EXPECT_EQ(4, first.line) << first.message;
    EXPECT_FALSE(fs::exists(out));

    // The same output path as the failed run, just seen to be absent, so the file found at the end
    // comes from this run.
    ASSERT_EQ(0, RunText({ "XsltApply(" + Q(xml) + ";" + Q(good) + ";" + Q(out) + ")", "vOk:=OK" }));
    EXPECT_EQ(1, NumberVar("vOk"));
    // After a clean run the command writes an empty message and zeros. That differs from a process
    // with no run at all, where the variables are left alone, as the next test shows.
    const Problem none = LastProblem();
    EXPECT_EQ("", none.message);
    EXPECT_EQ(0, none.line);
    EXPECT_EQ(0, none.column);
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(XsltCommandsTest, AProcessThatNeverTransformedHasNoProblemToTell)
{
    // The command gets two of its three parameters and still ends with stop code 0.
    ASSERT_EQ(0, RunText({ "vMessage:=\"kept\"", "vLine:=7", "XsltGetError(vMessage;vLine)" }));
    EXPECT_EQ("kept", TextVar("vMessage"));
    EXPECT_EQ(7, NumberVar("vLine"));
    // Asking for the problem must not create the process's XSLT object either.
    EXPECT_EQ(nullptr, CurrentXsltCommands());
}

TEST_F(XsltCommandsTest, ASetParameterWithOneParameterSetsNothing)
{
    const fs::path xml = Write("books.xml", kBooks), xsl = Write("list.xsl", kListFrom), out = dir / "out.xml";
    // OK is copied between the two commands, so the 1 belongs to the incomplete XsltSetParameter
    // and not to the transform. The transform then shows the default: from is 0.
    ASSERT_EQ(0, RunText({ "XsltSetParameter(\"from\")", "vOk:=OK", "XsltApply(" + Q(xml) + ";" + Q(xsl) + ";" + Q(out) + ")" }));
    EXPECT_EQ(1, NumberVar("vOk"));
    EXPECT_NE(std::string::npos, Canonical(out).find("<list from=\"0\">")) << Canonical(out);
}

TEST_F(XsltCommandsTest, AStylesheetThatNamesTheNetworkFailsAndFetchesNothing)
{
    // A listener on the loopback: a fetch would land in its queue.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname below tells which, in
    // network byte order.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // The system completes connections into this queue without an accept, so a fetch would leave a
    // trace although nobody serves it.
    ASSERT_EQ(0, listen(listener, 4));
    socklen_t length = sizeof address;
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/part.xsl";

    const fs::path xml = Write("books.xml", kBooks), out = dir / "out.xml";
    const fs::path local = Write("local.xsl", "<?xml version=\"1.0\"?>\n"
                                              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                                              "  <xsl:template name=\"t\"><local/></xsl:template>\n"
                                              "</xsl:stylesheet>\n");
    struct Case {
        const char* what;
        std::string body;
        bool fails;
    };
    // The first case is the control: a relative include beside the stylesheet still works, so the
    // failures of the others come from the network address and not from including as such.
    const Case cases[] = {
        { "an include of a local file", "<xsl:include href=\"local.xsl\"/><xsl:template match=\"/\"><r><xsl:call-template name=\"t\"/></r></xsl:template>", false },
        { "an include over the network", "<xsl:include href=\"" + url + "\"/><xsl:template match=\"/\"><r/></xsl:template>", true },
        { "an import over the network", "<xsl:import href=\"" + url + "\"/><xsl:template match=\"/\"><r/></xsl:template>", true },
        { "a document() over the network", "<xsl:template match=\"/\"><r><xsl:copy-of select=\"document('" + url + "')\"/></r></xsl:template>", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The control case leaves a result behind, which would make the check for a missing file
        // fail in the next case. Removing a file that isn't there is no error.
        fs::remove(out);
        const fs::path xsl = Write("net.xsl", std::string("<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
                                                          "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">") +
                                                  c.body + "</xsl:stylesheet>\n");
        RunText({ "XsltApply(" + Q(xml) + ";" + Q(xsl) + ";" + Q(out) + ")" });
        EXPECT_EQ(c.fails ? 0 : 1, Ok());
        if (c.fails) {
            EXPECT_EQ("Only local files can be read: " + url, LastProblem().message);
            EXPECT_FALSE(fs::exists(out));
        } else {
            // The canonical form writes an empty element as a start and end tag, hence the pair
            // here for the short form in local.xsl.
            EXPECT_NE(std::string::npos, Canonical(out).find("<local></local>")) << Canonical(out);
        }
    }
    // Nothing ever connected.
    ASSERT_EQ(0, fcntl(listener, F_SETFL, O_NONBLOCK));
    // With the listener no longer blocking, accept on an empty queue returns a negative value at
    // once; blocking, it would wait forever just when the test should pass.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    close(listener);
}

TEST_F(XsltCommandsTest, TheExportAppliesAStylesheetFileToItsText)
{
    const fs::path xsl = Write("list.xsl", kListFrom);
    // The handle holds the text without a closing zero; its size is the length.
    Handle xml = TbHandleNew(int32_t(std::strlen(kBooks)));
    std::memcpy(*xml, kBooks, std::strlen(kBooks));
    Handle result = TbHandleNew(3);
    // Three bytes of old content, so the call has to replace and resize the handle rather than add
    // to it.
    std::memcpy(*result, "old", 3);
    const size_t before = LiveXsltCommandsCount();
    EXPECT_EQ(0, ApplyStylesheetToText(xml, xsl.string(), result));
    const std::string out(*result, size_t(TbHandleGetSize(result)));
    EXPECT_NE(std::string::npos, out.find("<title n=\"3\">Third</title>")) << out;
    // The result handle still holds the good output here, and that is what the failing call must
    // leave byte for byte.
    EXPECT_NE(0, ApplyStylesheetToText(xml, (dir / "none.xsl").string(), result));
    EXPECT_EQ(out, std::string(*result, size_t(TbHandleGetSize(result)))) << "a failure leaves the result";
    // The count is compared with the one taken before both calls, so it covers the failing call as
    // well as the good one.
    EXPECT_EQ(before, LiveXsltCommandsCount()) << "its object goes with the call";
    EXPECT_EQ(nullptr, CurrentXsltCommands()) << "the process's own is not made";
    TbHandleDispose(xml);
    TbHandleDispose(result);
}

} // namespace
